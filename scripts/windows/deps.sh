#!/usr/bin/env bash
# Builds the Windows build's libraries for 64-bit Windows (MinGW-w64) from Debian's own sources,
# once, into a cache outside the clone, and prints the prefix's path as the last line of standard
# output:
#   prefix=$(bash scripts/windows/deps.sh | tail -n1)
# Consumers put $prefix in CMAKE_FIND_ROOT_PATH with cmake/toolchains/mingw-w64-x86_64.cmake.
# Besides the libraries the game links (static, so the game is one .exe), the prefix holds what
# the tests need for the target: GoogleTest from Debian's libgtest-dev sources, and the
# header-only JSON and stb libraries from Debian's packages.
# CINDERGRID_WINDOWS_CACHE overrides the cache folder; JOBS the parallel jobs (at most 4 by
# default).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=scripts/lib/debian-sources.sh
source "$here/../lib/debian-sources.sh"

TARGET=windows
cache_default=cindergrid-windows
TOOLS=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
       binutils-mingw-w64-x86-64 cmake ninja-build make pkg-config dpkg-dev xz-utils perl
       libgtest-dev libgmock-dev nlohmann-json3-dev libstb-dev)
SOURCES=(zlib libpng1.6 freetype libsdl2 libsdl2-mixer pugixml double-conversion)
BINARIES=(zlib=zlib1g libpng1.6=libpng16-16 freetype=libfreetype6 libsdl2=libsdl2-2.0-0
          libsdl2-mixer=libsdl2-mixer-2.0-0 pugixml=libpugixml1v5
          double-conversion=libdouble-conversion3)
RECIPE_FILES=("$here/deps.sh" "$root/cmake/toolchains/mingw-w64-x86_64.cmake")
triple=x86_64-w64-mingw32

target_setup() {
  toolchain=$root/cmake/toolchains/mingw-w64-x86_64.cmake
  tool_version="mingw-w64 $(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"
  tool_version+=" $(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)"
  tool_version+=" googletest $(dpkg-query -W -f='${Version}' libgtest-dev)"
  tool_version+=" json $(dpkg-query -W -f='${Version}' nlohmann-json3-dev)"
}

build_zlib() {
  # Its configure refuses a MinGW host, and its CMake project wants a resource file that
  # Debian's tarball dropped: the plain makefile with the cross tools builds the archive.
  local p=zlib
  step $p env -C "${srcdir[$p]}" CC=$triple-gcc-posix AR=$triple-ar RANLIB=$triple-ranlib \
    CFLAGS="-O2 $(prefix_map)" ./configure --static --prefix="$stage"
  step $p make -C "${srcdir[$p]}" -j "$jobs" libz.a
  step $p make -C "${srcdir[$p]}" install
}

build_libsdl2() { cmake_build libsdl2 "${SDL2_ARGS[@]}"; }

# GoogleTest for the target, from the sources Debian's libgtest-dev ships; the JSON and stb
# headers as they are.
target_finish() {
  local p=googletest
  srcdir[$p]=/usr/src/googletest
  cmake_build $p -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
  cp -r /usr/include/nlohmann /usr/include/stb "$stage/include/"
  mkdir -p "$stage/share/cmake"
  cp -r /usr/share/cmake/nlohmann_json "$stage/share/cmake/"
}

main() {
  main_build
  echo "$final/prefix"
}

# Sourced (by a test), it only defines the functions.
[[ "${BASH_SOURCE[0]}" != "$0" ]] || { main "$@"; exit; }
