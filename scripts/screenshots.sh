#!/usr/bin/env bash
# Takes the README's screenshots from the real window under a private Xvfb server with a fresh
# save folder: the title after the first run's tutorial, played through xdotool, and the game
# view resumed from a saved board on which numbers light up.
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
save="$XDG_DATA_HOME/Brackenmoth/Main/Cindergrid%2Fsave.json"

# Through the first run's tutorial to the title.
for _ in $(seq 60); do
  tap 160 300
  sleep 0.7
  grep -q '"hasSeenTutorial":true' "$save" 2>/dev/null && break
done
sleep 3
import -window "$window" "$out/title.png"

# A game in progress, from a saved board on which numbers light up: two matched pieces, two
# with one lit number each, and two without.
kill "$game_pid"; wait "$game_pid" 2>/dev/null || true
cat >"$save" <<'JSON'
{"hasSeenTutorial":true,"palette":0,"savedScore":42,"normalScore":120,"hasFlip":false,"flipCountdown":3,
 "pieces":[{"x":81,"y":519,"vert":false,"first":3,"second":4},{"x":81,"y":699,"vert":false,"first":4,"second":5},
  {"x":441,"y":519,"vert":true,"first":6,"second":1},{"x":801,"y":519,"vert":true,"first":9,"second":7},
  {"x":621,"y":879,"vert":false,"first":7,"second":8},{"x":261,"y":1059,"vert":false,"first":2,"second":6}],
 "numberList":[5,1,8,3,9,2,6,4,7,5,1,8,3,9,2,6,4,7],
 "currentVPiece":{"first":2,"second":7},"currentHPiece":{"first":1,"second":6}}
JSON
"$game" >>"$work/numbrook.log" 2>&1 &
game_pid=$!
window=""
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --pid "$game_pid" --name '^Numbrook$' 2>/dev/null | head -n1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no Numbrook window appeared the second time"
# "resume" until the game view's top banner (palette 0's number colour) covers the corner.
pixel() { import -window "$window" "$work/p.png" && convert "$work/p.png" -format "%[pixel:p{$1,$2}]" info:; }
for _ in $(seq 60); do
  tap 240 378
  sleep 2
  [ "$(pixel 5 5)" = "srgb(183,140,134)" ] && break
done
sleep 3
import -window "$window" "$out/game.png"
echo "screenshots.sh: wrote $out/title.png and $out/game.png"
