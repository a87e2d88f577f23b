#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz and runs each for FUZZ_SECONDS (default 60).
# Fails when a target finds a crash, a leak, undefined behaviour or a round-trip mismatch.
# FUZZ_TREE names a tree configured already with the fuzz targets in it (the sanitizer build has
# them): they are built and run there instead, without a tree of their own.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${FUZZ_TREE:-${ROOT}/build-fuzz}"
SECONDS_EACH="${FUZZ_SECONDS:-60}"
JOBS="${JOBS:-$(nproc)}"
GAME_FONT="$(sed -n 's/.*"file": *"\([^"]*\)".*/\1/p' "${ROOT}/content/font/font.json")"

CLANG="$(command -v clang || command -v clang-14 || true)"
CLANGXX="$(command -v clang++ || command -v clang++-14 || true)"
if [[ -z "${CLANG}" || -z "${CLANGXX}" ]]; then
  echo "fuzz.sh: clang is not installed" >&2
  exit 1
fi

if [[ -n "${FUZZ_TREE:-}" ]]; then
  grep -q '^CINDERGRID_FUZZ:BOOL=ON' "${BUILD}/CMakeCache.txt" 2>/dev/null ||
    { echo "fuzz.sh: ${BUILD} is not a tree configured with CINDERGRID_FUZZ=ON" >&2; exit 1; }
else
  # The preset chooses the generator; a folder configured earlier with another one keeps it.
  generator=()
  [[ -f "${BUILD}/CMakeCache.txt" ]] &&
    generator=(-G "$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "${BUILD}/CMakeCache.txt")")
  # The whole tree is instrumented for coverage; only the fuzz targets themselves link libFuzzer
  # (the fuzz preset). The compilers found above replace the preset's plain names.
  cmake --preset fuzz "${generator[@]}" -S "${ROOT}" -B "${BUILD}" \
    -DCMAKE_C_COMPILER="${CLANG}" -DCMAKE_CXX_COMPILER="${CLANGXX}" >/dev/null
fi
cmake --build "${BUILD}" -j "${JOBS}" --target cindergrid_fuzz

# The targets run side by side, JOBS at a time, each for the whole SECONDS_EACH; each one's output
# is kept in its work folder and shown when it ends.
run_target() {
  local target="$1" name seeds work
  name="$(basename "${target}" _fuzz)"
  seeds="${ROOT}/fuzz/corpus/${name}"
  work="${BUILD}/fuzz-work/${name}"
  mkdir -p "${work}/corpus" "${work}/artifacts"
  local args=("${work}/corpus")
  [[ -d "${seeds}" ]] && args+=("${seeds}")
  # The font reader also starts from the game's own font, too big to keep among the seeds.
  if [[ "${name}" == font && -f "${GAME_FONT}" ]]; then
    cp -n "${GAME_FONT}" "${work}/corpus/game_font" 2>/dev/null || true
  fi
  local rc=0
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "${target}" -max_total_time="${SECONDS_EACH}" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="${work}/artifacts/" -print_final_stats=1 "${args[@]}" \
    >"${work}/log" 2>&1 || rc=$?
  # One block per target, not lines of two targets mixed.
  { echo "== ${name}: ${SECONDS_EACH} s"; cat "${work}/log"; } | flock "${BUILD}/fuzz-work" cat
  if [[ ${rc} -ne 0 ]]; then
    echo "fuzz.sh: ${name} found a failure; inputs are in ${work}/artifacts/" >&2
  fi
  return "${rc}"
}

status=0
running=0
found=0
for target in "${BUILD}"/bin/*_fuzz; do
  [[ -x "${target}" ]] || continue
  found=$((found + 1))
  if (( running >= JOBS )); then
    wait -n || status=1
    running=$((running - 1))
  fi
  run_target "${target}" &
  running=$((running + 1))
done
while (( running > 0 )); do
  wait -n || status=1
  running=$((running - 1))
done
if (( found == 0 )); then
  echo "fuzz.sh: no fuzz targets in ${BUILD}/bin (they need clang)" >&2
  status=1
fi
exit "${status}"
