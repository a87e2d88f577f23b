#!/usr/bin/env bash
# Builds the game for 64-bit Windows: `make windows`, numbrook.exe with its content in
# build-windows/bin/.
#   TREE    the CMake build folder (default build-windows/)
#   JOBS    parallel jobs (default 4)
#   BUILD   a Linux build folder whose generated content is reused (default build/), and whose
#           numbrook-server the leaderboard client's tests call under Wine
#   TARGETS what to build (default: the game); `make test-windows-unit` adds the tests
# The libraries come from scripts/windows/deps.sh (built once into a cache outside the clone).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
TREE=${TREE:-$root/build-windows}
JOBS=${JOBS:-4}
TARGETS=${TARGETS:-numbrook}
log() { printf 'windows: %s\n' "$*" >&2; }
# shellcheck source=scripts/lib/cross-build.sh
source "$root/scripts/lib/cross-build.sh"

start=$(date +%s)
prefix=$(bash "$root/scripts/windows/deps.sh" | tail -n1)
if [ ! -d "$prefix/lib/pkgconfig" ]; then
  log "scripts/windows/deps.sh gave no library prefix (got '$prefix')"
  exit 1
fi
deps_done=$(date +%s)

reuse_content "${BUILD:-$root/build}" "$TREE"
embed=$(host_embed_tool "$TREE")

# A folder configured for another target (or with other options) is configured again: the preset
# gives every option each time.
cmake --preset windows -S "$root" -B "$TREE" \
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DCINDERGRID_EMBED_TOOL="$embed" \
  -DNUMBROOK_HOST_SERVER="${BUILD:-$root/build}/bin/numbrook-server" >/dev/null
# shellcheck disable=SC2086 # a list of targets
cmake --build "$TREE" -j "$JOBS" --target $TARGETS
# The same sources give the same program wherever they are cloned and built.
case " $TARGETS " in
  *" numbrook "*) bash "$root/scripts/lib/no-build-paths.sh" "$root:$TREE" "$TREE/bin/numbrook.exe" ;;
esac
log "built $TARGETS in $TREE (libraries $((deps_done - start)) s, program $(($(date +%s) - deps_done)) s)"
