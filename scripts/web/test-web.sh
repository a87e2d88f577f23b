#!/usr/bin/env bash
# Drives the built web site in headless Chromium (tests/web/*.test.mjs, node's test runner):
# first the desktop program's reference frames, then every test file, one at a time. Ends with
# the line "N passed, N failed" and a non-zero status on any failure. Screenshots of failures,
# the browser's frames and their differences from the desktop's are left in SITE/test-output/.
# Usage: scripts/web/test-web.sh [BUILD] [SITE] [TEST_FILE...]
#   BUILD: the desktop Release build, with numbrook, xclose and numbrook-server built (default: build)
#   SITE: the site `make web` built (default: build-web)
#   TEST_FILE: only these files; the desktop frames are taken only for game.test.mjs
# Environment: WEB_KILLS (kills in kills.test.mjs, default 5), WEB_KILL_SEED (repeats a run's
# kill moments), KEEP_PROFILE=1 (keeps the browser profiles in /tmp), WEB_EXAMPLES (the gallery's
# sites, default build-web-examples/) and WEB_FLAGS_SITE (the tests' own program's site, default
# build-web-examples-tree/test-sites/web_flags/), both built by scripts/web/examples.sh and their
# tests skipped without them.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build=${1:-build}
site=${2:-build-web}
shift $(($# < 2 ? $# : 2))
[[ "$build" = /* ]] || build="$root/$build"
[[ "$site" = /* ]] || site="$root/$site"
files=()
for f in "$@"; do [[ "$f" = /* ]] && files+=("$f") || files+=("$PWD/$f"); done
[ ${#files[@]} -gt 0 ] || files=("$root"/tests/web/*.test.mjs)

bash "$root/scripts/web/install-browser.sh"
[ -f "$site/index.html" ] || { echo "test-web: $site holds no built site (make web builds it)" >&2; exit 1; }
out="$site/test-output"
rm -rf "$out"
mkdir -p "$out"

if printf '%s\n' "${files[@]}" | grep -q 'game\.test\.mjs$'; then
  bash "$root/tests/web/desktop-frames.sh" "$build/bin/numbrook" "$build/bin/xclose" "$out/desktop"
fi

cd "$root/tests/web"
NUMBROOK_SERVER="${NUMBROOK_SERVER:-$build/bin/numbrook-server}" WEB_SITE="$site" node --test --test-concurrency=1 \
  --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=./lib/summary.mjs --test-reporter-destination=stdout \
  "${files[@]}"
