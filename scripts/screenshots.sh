#!/usr/bin/env bash
# Takes the README's screenshots from the real window: the title and the game view with a few
# pieces placed, played through xdotool under a private Xvfb server with a fresh save folder.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default: build; run `make build` first)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
game="$root/${1:-build}/bin/numbrook"
out="$root/docs/screenshots"
[ -x "$game" ] || { echo "screenshots.sh: $game is not built (run make build)" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d)
export HOME="$work" XDG_DATA_HOME="$work/data" SDL_AUDIODRIVER=dummy
mkdir -p "$XDG_DATA_HOME"

fail() { echo "screenshots.sh: $*" >&2; exit 1; }
source "$root/tests/e2e/xvfb_lib.sh"
game_pid=""
trap '[ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null; xvfb_stop; rm -rf "$work"' EXIT
xvfb_start "$work/xvfb.log"

"$game" >"$work/numbrook.log" 2>&1 &
game_pid=$!
window=""
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name '^Numbrook$' 2>/dev/null | head -n1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no Numbrook window appeared"

tap() { xdotool mousemove --window "$window" "$1" "$2" mousedown 1; sleep 0.15; xdotool mouseup 1; }
drag() {
  xdotool mousemove --window "$window" "$1" "$2" mousedown 1
  for s in 1 2 3 4 5 6 7 8; do
    sleep 0.08
    xdotool mousemove --window "$window" $(($1 + ($3 - $1) * s / 8)) $(($2 + ($4 - $2) * s / 8))
  done
  sleep 0.2
  xdotool mouseup 1
  sleep 1
}
save="$XDG_DATA_HOME/Brackenmoth/Main/Cindergrid%2Fsave.json"

# Through the first run's tutorial to the title.
for _ in $(seq 60); do
  tap 160 300
  sleep 0.7
  grep -q '"hasSeenTutorial":true' "$save" 2>/dev/null && break
done
sleep 3
import -window "$window" "$out/title.png"

# A new game with a few pieces on the board.
tap 160 378
sleep 4
drag 245 445 137 203
drag 100 460 44 157
drag 245 445 230 296
drag 100 460 137 390
sleep 1
import -window "$window" "$out/game.png"
echo "screenshots.sh: wrote $out/title.png and $out/game.png"
