#!/usr/bin/env bash
# Builds the web build's libraries for WebAssembly from Debian's own sources, once, into a cache
# outside the clone, and prints the prefix's path as the last line of standard output:
#   prefix=$(bash scripts/web/deps.sh | tail -n1)
# Consumers use PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig or put $prefix in CMAKE_FIND_ROOT_PATH,
# and link SDL2 with -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=["$autoResumeAudioContext","$dynCall"].
#   --check        also builds scripts/web/deps-check.cpp against the prefix and runs it under node
#   --sdl2-checks  prints SDL2's feature checks answered for this emscripten, for sdl2-checks.cmake
# CINDERGRID_WEB_CACHE overrides the cache folder; JOBS the parallel jobs (at most 4 by default).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/lib/debian-sources.sh
source "$here/../lib/debian-sources.sh"

mode=build
case "${1-}" in
  "") ;;
  --check) mode=check ;;
  --sdl2-checks) mode=sdl2-checks ;;
  *) echo "usage: bash scripts/web/deps.sh [--check | --sdl2-checks]" >&2; exit 2 ;;
esac

TARGET=web
cache_default=cindergrid-web
TOOLS=(emscripten binaryen cmake ninja-build make pkg-config dpkg-dev xz-utils nodejs node-acorn)
SOURCES=(zlib libpng1.6 freetype libsdl2 libsdl2-mixer pugixml double-conversion)
BINARIES=(zlib=zlib1g libpng1.6=libpng16-16 freetype=libfreetype6 libsdl2=libsdl2-2.0-0
          libsdl2-mixer=libsdl2-mixer-2.0-0 pugixml=libpugixml1v5
          double-conversion=libdouble-conversion3)
# Every file here that goes into the build: not the check program or the tests.
RECIPE_FILES=("$here/deps.sh" "$here/sdl2-checks.cmake")
CXX_EXTRA=-fexceptions

target_setup() {
  emver=$(dpkg-query -W -f='${Version}' emscripten)
  tool_version="emscripten $emver"
  toolchain=$(em-config EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake
}

build_zlib() {
  # Its CMake project wants a Windows resource file that Debian's tarball dropped.
  local p=zlib
  step $p env -C "${srcdir[$p]}" CFLAGS="-Os $(prefix_map)" emconfigure ./configure --static --prefix="$stage"
  step $p emmake make -C "${srcdir[$p]}" -j "$jobs" libz.a
  step $p emmake make -C "${srcdir[$p]}" install
}

SDL2_CHECKS=$here/sdl2-checks.cmake

sdl2_checks_stamp() { echo "# recorded with: emscripten $emver, SDL $(upstream libsdl2)"; }

build_libsdl2() {
  local checks=()
  # SDL's configure spends minutes on feature checks; their answers for this compiler and this
  # SDL are recorded, and used only when both match.
  if [ "$(grep '^# recorded with: ' "$SDL2_CHECKS" 2>/dev/null)" = "$(sdl2_checks_stamp)" ]; then
    checks=(-C "$SDL2_CHECKS")
  else
    log "libsdl2: no checks recorded for emscripten $emver and SDL $(upstream libsdl2):" \
      "checking them all (minutes)"
  fi
  cmake_build libsdl2 "${checks[@]}" "${SDL2_ARGS[@]}"
}

run_check() {
  local prefix=$1 dir flags nodeflags=()
  dir=$(mktemp -d)
  export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
  unset PKG_CONFIG_PATH
  flags=$(pkg-config --cflags --libs sdl2 SDL2_mixer freetype2 libpng zlib pugixml \
            double-conversion)
  log "check: building scripts/web/deps-check.cpp against $prefix"
  # shellcheck disable=SC2086 # the flags are words
  if ! em++ -std=c++20 -Os -fexceptions "$here/deps-check.cpp" $flags -sEXIT_RUNTIME=1 \
         --pre-js "$here/deps-check.js" \
         '-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=["$autoResumeAudioContext","$dynCall"]' \
         -o "$dir/check.js" >&2; then
    rm -rf "$dir"
    die "check: the program did not build"
  fi
  # Node's own fetch breaks Emscripten's loader of the .wasm file.
  node --no-experimental-fetch -e 0 2>/dev/null && nodeflags=(--no-experimental-fetch)
  if ! node "${nodeflags[@]}" "$dir/check.js" >&2; then
    rm -rf "$dir"
    die "check: the program failed"
  fi
  rm -rf "$dir"
  log "check: passed"
}

# The answers of every check in a configure's cache, as an initial cache for `cmake -C`.
checks_from_cache() {
  awk -v checks='^(Have (include|symbol|function|library) |Test |Result of )' '
    function quote(s) { gsub(/\\/, "\\\\", s); gsub(/"/, "\\\"", s); return "\"" s "\"" }
    /^\/\// { help = substr($0, 3); next }
    /^[A-Za-z0-9_]+:INTERNAL=/ && help ~ checks {
      name = $0; sub(/:.*/, "", name)
      value = $0; sub(/^[^=]*=/, "", value)
      printf "set(%s %s CACHE INTERNAL %s)\n", name, quote(value), quote(help)
    }
    { help = "" }' "$1"
}

record_sdl2_checks() {
  local start
  work=$(mktemp -d)
  logs=$work/logs
  stage=$work/prefix
  mkdir -p "$logs"
  toolchain=$(em-config EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake
  fetch libsdl2
  log "configuring SDL2 $(upstream libsdl2) with every check (minutes; log in $logs)"
  cmake_configure libsdl2 "$work/full" "${SDL2_ARGS[@]}"
  {
    echo "# SDL2's configure-time feature checks, answered once for Emscripten: with them its"
    echo "# configure takes a second instead of minutes. Made by"
    echo "#   bash scripts/web/deps.sh --sdl2-checks > scripts/web/sdl2-checks.cmake"
    echo "# and used only while the line below names the installed emscripten and the SDL built."
    sdl2_checks_stamp
    checks_from_cache "$work/full/CMakeCache.txt" | sort
  } >"$work/checks.cmake"
  start=$SECONDS
  cmake_configure libsdl2 "$work/fast" -C "$work/checks.cmake" "${SDL2_ARGS[@]}"
  log "configured again with the answers in $((SECONDS - start)) s"
  # The answers must change nothing: the same SDL_config.h and the same build lines.
  (cd "$work/full" && find . -name SDL_config.h -o -name build.ninja) | while read -r f; do
    if ! diff <(sed "s|$work/full|BUILD|g" "$work/full/$f") \
              <(sed "s|$work/fast|BUILD|g" "$work/fast/$f") >&2; then
      die "$f differs when configured with the recorded answers"
    fi
  done
  cat "$work/checks.cmake"
  rm -rf "$work"
}

main() {
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  # emcc runs `python3` from PATH, which may be a slow shim (pyenv): Debian's own is the one it
  # is made for, and takes a second less for each of SDL's many checks.
  [ -z "${EMSDK_PYTHON:-}" ] && [ -x /usr/bin/python3 ] && export EMSDK_PYTHON=/usr/bin/python3

  if [ "$mode" = sdl2-checks ]; then
    install_tools
    target_setup
    ensure_src_entry
    read_index_versions
    record_sdl2_checks
    exit
  fi

  main_build
  [ "$mode" = check ] && run_check "$final/prefix"
  echo "$final/prefix"
}

# Sourced (by the test), it only defines the functions. One line, so that bash has read all it
# runs before the build starts: a checkout during a long build cannot change what runs next.
[[ "${BASH_SOURCE[0]}" != "$0" ]] || { main "$@"; exit; }
