#!/usr/bin/env bash
# Builds the game for browsers into a static site: `make web`.
#   SITE  the site folder (default build-web/)
#   TREE  the CMake build folder (default build-web-tree/)
#   JOBS  parallel jobs (default 4)
#   BUILD a Linux build folder whose generated content is reused (default build/)
# The libraries come from scripts/web/deps.sh (built once into a cache outside the clone); the
# resource embedder is built for this machine first, since it runs during the build.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
SITE=${SITE:-$root/build-web}
TREE=${TREE:-$root/build-web-tree}
JOBS=${JOBS:-4}
log() { printf 'web: %s\n' "$*" >&2; }
# shellcheck source=scripts/lib/cross-build.sh
source "$root/scripts/lib/cross-build.sh"

start=$(date +%s)
prefix=$(bash "$root/scripts/web/deps.sh" | tail -n1)
if [ ! -d "$prefix/lib/pkgconfig" ]; then
  log "scripts/web/deps.sh gave no library prefix (got '$prefix')"
  exit 1
fi
deps_done=$(date +%s)

reuse_content "${BUILD:-$root/build}" "$TREE"
embed=$(host_embed_tool "$TREE")

# Emscripten's JavaScript optimiser needs Debian's acorn, which node does not find by itself.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

# The prefix comes first: Emscripten's own SDL2 files are a stub that asks for its port. The
# preset gives every option this build needs each time: the folder may have been configured
# otherwise before (the guide's engine-only build, the web-engine preset, uses the same one).
PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" emcmake cmake --preset web -S "$root" -B "$TREE" \
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DCINDERGRID_EMBED_TOOL="$embed" >/dev/null
PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" cmake --build "$TREE" -j "$JOBS" --target numbrook web_float_save web_replay
built=$(date +%s)

# A save written here must be the same bytes as one written on Linux.
golden="$root/tests/golden/storage/floats.json"
if ! cmp -s <(node --no-experimental-fetch "$TREE/bin/web_float_save.js") <(cat "$golden"; echo); then
  log "the WebAssembly build writes the store's numbers otherwise than $golden"
  exit 1
fi

# The recorded games replay to the same scores and ends as on Linux and under Wine.
if ! node --no-experimental-fetch "$TREE/bin/web_replay.js" >&2; then
  log "the WebAssembly build replays the recorded games otherwise than the desktop"
  exit 1
fi

# The same sources give the same program wherever they are cloned and built.
bash "$root/scripts/lib/no-build-paths.sh" "$root:$TREE" "$TREE/bin/numbrook.wasm" "$TREE/bin/numbrook.js"

python3 "$root/scripts/web/site.py" \
  --program "$TREE/bin/numbrook.js" --data "$TREE/bin" --out "$SITE" \
  --package numbrook-common=manifest,audio,font --package numbrook-art=graphics/2 \
  --title Numbrook --background '#371536' --accent '#ffd4fa' \
  --icon "$root/content/graphics/splash.svg" \
  --licence "$root/packaging/LICENSE.txt" --notices "$prefix/share/licenses" \
  --notice-package "emscripten=its C and C++ libraries, compiled into the program" \
  --notice-package "nlohmann-json3-dev=JSON reading and writing, compiled into the program" \
  --notice-package "libstb-dev=image resampling, compiled into the program" \
  --notice-package "fonts-dejavu-core=DejaVu Sans Mono, the debug console's font, in the program" \
  --notice-package "fonts-dosis=the game's font, in the data"
log "site in $SITE (libraries $((deps_done - start)) s, program $((built - deps_done)) s, site $(($(date +%s) - built)) s)"
