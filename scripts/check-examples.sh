#!/usr/bin/env bash
# Builds the example gallery (docs/examples/) as a project of its own against an installed engine
# and runs its tests, the two programs that docs/engine.md and docs/guide.md show among them, then
# builds one example the other way a user can: in a project that adds this engine tree with
# add_subdirectory.
# Usage: scripts/check-examples.sh PREFIX [WORK_DIR]
#   PREFIX: where `cmake --install` put the engine. WORK_DIR (default: a new temporary folder)
#   receives the two builds. JOBS sets the parallel jobs (default 4). SUBDIRECTORY=0 leaves out
#   the second build, for a caller that checks add_subdirectory itself. BUILD_TYPE sets the
#   examples' build type (default Release; empty for none).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -ge 1 ] || { echo "usage: $0 PREFIX [WORK_DIR]" >&2; exit 2; }
prefix="$(cd "$1" && pwd)"
work="${2:-$(mktemp -d)}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
jobs="${JOBS:-4}"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

echo "check-examples.sh: the gallery against $prefix"
cmake -S "$root/docs/examples" -B "$work/gallery" "${generator[@]}" \
      -DCMAKE_BUILD_TYPE="${BUILD_TYPE-Release}" -DCMAKE_PREFIX_PATH="$prefix"
cmake --build "$work/gallery" -j "$jobs"
ctest --test-dir "$work/gallery" --output-on-failure -j "$jobs"
# The programs the docs show are built and run with the gallery, as a reader copies them.
for program in "$root"/docs/examples/*.cpp; do
  name=$(basename "$program" .cpp)
  if ! ctest --test-dir "$work/gallery" -N -R "^${name}\$" | grep -q '^Total Tests: 1$'; then
    echo "check-examples.sh: $name (docs/examples/$name.cpp) was not built against $prefix" >&2
    exit 1
  fi
done

if [ "${SUBDIRECTORY:-1}" = 0 ]; then
  echo "check-examples.sh: the gallery passed"
  exit 0
fi

echo "check-examples.sh: the brick breaker over add_subdirectory of $root"
mkdir -p "$work/tree-user"
cat >"$work/tree-user/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(tree_user CXX)
add_subdirectory("$root" cindergrid)
add_subdirectory("$root/docs/examples/brick_breaker" brick_breaker)
enable_testing()
add_test(NAME brick_breaker COMMAND brick_breaker --check)
CMAKE
cmake -S "$work/tree-user" -B "$work/tree-user/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release
cmake --build "$work/tree-user/build" -j "$jobs" --target brick_breaker
ctest --test-dir "$work/tree-user/build" --output-on-failure -R '^brick_breaker$'
echo "check-examples.sh: both builds passed"
