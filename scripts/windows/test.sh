#!/usr/bin/env bash
# Runs the Windows build's tests under Wine through CTest:   test.sh [build folder]
# The folder (default build-windows/) is one that `make windows TARGETS=all` built. Each test
# suite is one Wine process; the Wine prefix is the build's own.
#   JOBS  parallel tests (default: the cores this process may use)
# Other arguments after the folder go to ctest (e.g. -R engine).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tree=$(cd "${1:-$root/build-windows}" && pwd)
shift || true
JOBS=${JOBS:-$(nproc)}
log() { printf 'windows: %s\n' "$*" >&2; }

if [ ! -f "$tree/CTestTestfile.cmake" ]; then
  log "$tree is no configured build folder (make windows TARGETS=all)"
  exit 1
fi
# The tests draw offscreen (SDL's dummy video): without a display Wine opens no window, and a
# crashing test prints its backtrace instead of waiting on a dialog.
unset DISPLAY WAYLAND_DISPLAY
# shellcheck source=scripts/windows/wine-env.sh
source "$root/scripts/windows/wine-env.sh"
wine_env "$tree"
# A folder configured before Wine was installed (wine_env installs it) lists no test: CTest would
# run the .exe files as shell scripts. Configured again, it finds Wine.
if grep -q '^CINDERGRID_WINE:FILEPATH=.*NOTFOUND' "$tree/CMakeCache.txt"; then
  log "configuring $tree again: it was configured without Wine"
  cmake "$tree" >/dev/null
fi

# One wineserver and one set of Wine's own services for the whole run, started here with no
# handle on a test's output: a service started by a test's process would keep its pipes open for
# as long as the server lives. A server started here ends with the run; one already serving this
# prefix (another run) is left alone.
if wineserver -p 2>/dev/null; then
  trap 'wineserver -k 2>/dev/null || true' EXIT
fi
wine cmd /c exit </dev/null >/dev/null 2>&1

start=$(date +%s)
status=0
(cd "$tree" && ctest --output-on-failure -j "$JOBS" "$@") || status=$?
log "tests under Wine took $(($(date +%s) - start)) s"
# A suite is one CTest test here: the cases it skipped, as its launcher counted them.
skips=$(grep -ho 'wine-run: [0-9]* case(s) skipped: .*' "$tree/Testing/Temporary/LastTest.log" 2>/dev/null || true)
if [ -n "$skips" ]; then
  log "test cases skipped: $(awk '{ n += $2 } END { print n }' <<<"$skips")"
  sed 's/^wine-run: [0-9]* case(s) skipped: //' <<<"$skips" | tr ' ' '\n' | grep -v '^$' | sed 's/^/  /' >&2
else
  log "no test case skipped"
fi
exit "$status"
