#!/usr/bin/env bash
# Checks the engine built for Windows as a game's own MinGW build uses it:
#  1. the engine's libraries cross-built (scripts/windows/build.sh into WINDOWS, default
#     build-windows/), installed into a fresh prefix, and the prefix moved, so that nothing in it
#     may name the folder it was installed to or the libraries' cache;
#  2. a project that knows only the prefix's toolchain file and CMAKE_PREFIX_PATH builds the
#     package consumer (tests/package/consumer) and the example gallery (docs/examples) for
#     Windows, cindergrid_add_assets included;
#  3. each program run under Wine (wine_env), headless: the consumer, and each example with
#     --check; each must exit 0;
#  4. a build for this machine against the same prefix is refused with the toolchain to use;
#  5. the consumer's project again, taking the engine's sources with add_subdirectory as a game's
#     own MinGW build may: the engine's libraries compile without the tree's top-level settings
#     (its definitions and flags). Checked for the syntax only, each layer as one unit: a whole
#     compile costs minutes, and step 3 runs the same code.
# JOBS sets the parallel jobs (default 3). Prints each step's time.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
WINDOWS="$(mkdir -p "${WINDOWS:-${ROOT}/build-windows}" && cd "${WINDOWS:-${ROOT}/build-windows}" && pwd)"
JOBS="${JOBS:-3}"
WORK="${WINDOWS}/engine-check"
PREFIX="${WORK}/prefix"
TOOLCHAIN="${PREFIX}/lib/cmake/Cindergrid/toolchains/mingw-w64-x86_64.cmake"
ENGINE_TARGETS="cindergrid_platform cindergrid_assets cindergrid_services cindergrid_engine cindergrid_headers"

CHECK=check-engine
# shellcheck source=scripts/lib/checks.sh
. "${ROOT}/scripts/lib/checks.sh"

report() { failed_step $?; }
trap report EXIT


build_engine() {
  quiet env TREE="${WINDOWS}" JOBS="${JOBS}" TARGETS="${ENGINE_TARGETS}" \
    bash "${ROOT}/scripts/windows/build.sh"
}

install_prefix() {
  rm -rf "${PREFIX}" "${WORK}/installed"
  quiet cmake --install "${WINDOWS}" --prefix "${WORK}/installed" --component Cindergrid
  mv "${WORK}/installed" "${PREFIX}"
  [ -f "${TOOLCHAIN}" ] || fail "no toolchain file at ${TOOLCHAIN}"
  local libraries named
  libraries=$(sed -n 's/^CMAKE_FIND_ROOT_PATH:[A-Z]*=//p' "${WINDOWS}/CMakeCache.txt" | cut -d';' -f1)
  [ -d "${libraries}" ] || fail "no libraries' prefix in ${WINDOWS}/CMakeCache.txt"
  named=$(grep -rlF -e "${WORK}/installed" -e "${libraries}" \
            "${PREFIX}/lib/cmake" "${PREFIX}/lib/pkgconfig" "${PREFIX}/lib/libpng" || true)
  [ -z "${named}" ] || fail "these files name a folder other than the prefix: ${named}"
  # The notices of what a program linked with it contains: the engine, its libraries, MinGW-w64.
  local notice
  for notice in cindergrid libsdl2 freetype mingw-w64 gcc-mingw-w64; do
    [ -n "$(ls -A "${PREFIX}/share/licenses/${notice}" 2>/dev/null)" ] ||
      fail "no notice in ${PREFIX}/share/licenses/${notice}"
  done
  if find "${PREFIX}" -ipath '*gtest*' -o -ipath '*gmock*' | grep -q .; then
    fail "the test framework was installed with the engine"
  fi
}

# The consumer and the gallery in one project: one configure, one build graph. No build type:
# unoptimised, the programs compile much faster, and the check is about the build.
configure_programs() {
  mkdir -p "${WORK}/programs"
  cat >"${WORK}/programs/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(windows_engine_check CXX)
find_package(Cindergrid 1.0 CONFIG REQUIRED)
enable_testing()
add_subdirectory("${ROOT}/tests/package/consumer" consumer)
add_test(NAME consumer COMMAND consumer)
add_subdirectory("${ROOT}/docs/examples" gallery)
CMAKE
  rm -rf "${WORK}/build"
  quiet cmake -G Ninja -S "${WORK}/programs" -B "${WORK}/build" -DCMAKE_BUILD_TYPE= \
        -DCMAKE_TOOLCHAIN_FILE="${TOOLCHAIN}" -DCMAKE_PREFIX_PATH="${PREFIX}"
}

build_programs() {
  quiet cmake --build "${WORK}/build" -j "${JOBS}"
  local exe
  for exe in "${WORK}/build/consumer/consumer.exe" "${WORK}/build/gallery/brick_breaker/brick_breaker.exe"; do
    [ -f "${exe}" ] || fail "${exe} was not built"
  done
  # cindergrid_add_assets ran on this machine and put the assets beside the program.
  if [ ! -f "${WORK}/build/consumer/manifest" ] || [ ! -f "${WORK}/build/consumer/images/block.png" ]; then
    fail "the consumer's assets are not beside consumer.exe"
  fi
  # The consumer is windowed and carries its icon, version and manifest.
  local headers
  headers=$(x86_64-w64-mingw32-objdump -p "${WORK}/build/consumer/consumer.exe")
  grep -q '^Subsystem.*(Windows GUI)' <<<"${headers}" || fail "consumer.exe is not a windowed program"
  # The resource types at the top of its table: 0x0e group icon, 0x10 version, 0x18 manifest.
  local types
  types=$(sed -n '/The .rsrc Resource Directory section/,$p' <<<"${headers}" |
          sed -n 's/^[0-9a-f]\{3\}   Entry: ID: 0x\([0-9a-f]*\),.*/\1/p' | tr '\n' ' ')
  for kind in 00000e 000010 000018; do
    [[ " ${types}" == *" ${kind} "* ]] || fail "consumer.exe has no resource of type 0x${kind} (has ${types})"
  done
  # One .exe each: nothing but Windows' own DLLs.
  local dlls
  dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"${headers}" | tr '[:upper:]' '[:lower:]' |
         grep -vxE 'kernel32.dll|user32.dll|gdi32.dll|winmm.dll|imm32.dll|ole32.dll|oleaut32.dll|version.dll|advapi32.dll|setupapi.dll|shell32.dll|winhttp.dll|dinput8.dll|psapi.dll|msvcrt.dll|api-ms-win-.*' ||
         true)
  [ -z "${dlls}" ] || fail "consumer.exe needs DLLs that Windows does not have: ${dlls}"
}

run_programs() {
  # shellcheck source=scripts/windows/wine-env.sh
  source "${ROOT}/scripts/windows/wine-env.sh"
  wine_env "${WINDOWS}"
  # Wine's own services start with the first program and outlive it a little: started here, they
  # do not hold a test's output open, which would keep CTest waiting for them to end.
  wine cmd /c exit </dev/null >/dev/null 2>&1
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    ctest --test-dir "${WORK}/build" --output-on-failure -j "${JOBS}" >"${WORK}/ctest.log" 2>&1 ||
    { cat "${WORK}/ctest.log" >&2; fail "a program failed under Wine"; }
  grep -E '^[0-9]+% tests passed' "${WORK}/ctest.log" | sed 's/^/  /'
}

# A native build finds the package but is told which toolchain it needs.
refuse_native() {
  local out
  if out=$(cmake -S "${ROOT}/tests/package/consumer" -B "${WORK}/native" \
             -DCMAKE_PREFIX_PATH="${PREFIX}" 2>&1); then
    fail "a build for this machine took the Windows package"
  fi
  grep -qF "${TOOLCHAIN}" <<<"${out}" || { echo "${out}" >&2; fail "the refusal does not name the toolchain file"; }
  rm -rf "${WORK}/native"
}

# The libraries and the host's resource embedder that the tree's own Windows build used.
subdirectory_consumer() {
  local libraries embed
  libraries=$(sed -n 's/^CMAKE_FIND_ROOT_PATH:[A-Z]*=//p' "${WINDOWS}/CMakeCache.txt" | cut -d';' -f1)
  embed=$(sed -n 's/^CINDERGRID_EMBED_TOOL:[A-Z]*=//p' "${WINDOWS}/CMakeCache.txt")
  rm -rf "${WORK}/subdirectory"
  quiet cmake -G Ninja -S "${ROOT}/tests/package/consumer" -B "${WORK}/subdirectory" \
        -DCMAKE_BUILD_TYPE= -DCINDERGRID_UNITY_BATCH=0 -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON \
        -DCMAKE_CXX_COMPILER_LAUNCHER="sh;${ROOT}/tests/cmake/syntax-only.sh" \
        -DCMAKE_TOOLCHAIN_FILE="${ROOT}/cmake/toolchains/mingw-w64-x86_64.cmake" \
        -DCMAKE_FIND_ROOT_PATH="${libraries}" -DCINDERGRID_EMBED_TOOL="${embed}" \
        -DCINDERGRID_FROM=subdirectory -DCINDERGRID_SOURCE="${ROOT}"
  quiet cmake --build "${WORK}/subdirectory" -j "${JOBS}" \
        --target cindergrid_platform cindergrid_assets cindergrid_services cindergrid_engine
}

mkdir -p "${WORK}"
step "engine built for Windows" build_engine
step "install to a prefix, moved" install_prefix
step "configure consumer and gallery" configure_programs
step "build consumer and gallery" build_programs
step "run them under Wine" run_programs
step "native build refused" refuse_native
step "add_subdirectory consumer for Windows" subdirectory_consumer
echo "check-engine: all checks passed"
