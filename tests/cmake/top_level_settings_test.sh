#!/usr/bin/env bash
# The build type and compiler flags of a build of this tree on its own (cmake/TopLevelSettings.cmake)
# are defaults: what a user gives on the command line, or in the cache of a folder configured
# before, is what the compiler is given. A small project with the settings file is configured in
# a throwaway folder for each case, and its compile command read back.
# Usage: top_level_settings_test.sh [CMAKE]
set -uo pipefail
cmake=${1:-cmake}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

mkdir "$work/src"
cat >"$work/src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(settings_check CXX)
include("$root/cmake/TopLevelSettings.cmake")
add_executable(settings_check main.cpp)
CMAKE
echo 'int main() { return 0; }' >"$work/src/main.cpp"

failures=0
# configure <folder> <cmake options...>: prints the compile command of main.cpp
configure() {
  local dir=$1; shift
  "$cmake" "${generator[@]}" -S "$work/src" -B "$dir" "$@" >"$dir.log" 2>&1 || { cat "$dir.log" >&2; return 1; }
  sed -n 's/^ *"command": "\(.*\)",$/\1/p' "$dir/compile_commands.json"
}
# check <case> <command> <words it has> <words it has not>
check() {
  local name=$1 command=" $2 " word ok=1
  for word in $3; do [[ "$command" == *" $word "* ]] || ok=0; done
  for word in $4; do [[ "$command" != *" $word "* ]] || ok=0; done
  if [ "$ok" = 1 ]; then
    echo "ok   $name"
  else
    echo "FAIL $name: wanted [$3] and none of [$4] in: $2"
    failures=$((failures + 1))
  fi
}

# case name, options of a first configure, options of a second one in the same folder ("" for
# none), words the compile command has, words it has not
cases=(
  "no build type: RelWithDebInfo" "" "" "-O2 -g -DNDEBUG" "-O3"
  "Release: the tree's flags" "-DCMAKE_BUILD_TYPE=Release" "" "-O2 -DNDEBUG" "-O3"
  "Debug: the tree's flags" "-DCMAKE_BUILD_TYPE=Debug" "" "-O0 -g1" "-g"
  "Release flags given" "-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1" "" "-O1" "-O2 -O3"
  "Debug flags given" "-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-Og" "" "-Og" "-O0 -g1"
  "Release flags given to a folder configured before" "-DCMAKE_BUILD_TYPE=Release"
    "-DCMAKE_CXX_FLAGS_RELEASE=-O1" "-O1" "-O2"
  "given flags kept by the next configure" "-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1"
    "-DCMAKE_BUILD_TYPE=Release" "-O1" "-O2"
  "build type given" "-DCMAKE_BUILD_TYPE=MinSizeRel" "" "-Os -DNDEBUG" "-O2"
  "paths in the binaries relative to the tree" "" ""
    "-ffile-prefix-map=$work/src=. -ffile-prefix-map=$work/build-8=build" ""
)
for ((i = 0; i < ${#cases[@]}; i += 5)); do
  name=${cases[i]}
  dir="$work/build-$((i / 5))"
  mkdir -p "$dir"
  # shellcheck disable=SC2086 # lists of options
  command=$(configure "$dir" ${cases[i + 1]}) || { echo "FAIL $name: configure failed"; failures=$((failures + 1)); continue; }
  if [ -n "${cases[i + 2]}" ]; then
    # shellcheck disable=SC2086
    command=$(configure "$dir" ${cases[i + 2]}) || { echo "FAIL $name: configure failed"; failures=$((failures + 1)); continue; }
  fi
  check "$name" "$command" "${cases[i + 3]}" "${cases[i + 4]}"
done
echo "$failures failed"
[ "$failures" = 0 ]
