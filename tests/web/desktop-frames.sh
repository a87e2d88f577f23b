#!/usr/bin/env bash
# The desktop's frames that the browser's are compared with: the game's real 320 x 568 window
# under Xvfb on a first run, screenshot once the splash has faded in and holds still, then once
# the tutorial's first page holds still. Writes splash.png and tutorial.png into OUT_DIR.
# Usage: desktop-frames.sh NUMBROOK XCLOSE OUT_DIR
set -u

game=$1
xclose=$2
out=$(mkdir -p "$3" && cd "$3" && pwd)
work=$(mktemp -d)
export HOME="$work/home" XDG_DATA_HOME="$work/home/data"
mkdir -p "$XDG_DATA_HOME"

source "$(dirname "${BASH_SOURCE[0]}")/../e2e/xvfb_lib.sh"
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  xvfb_stop
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "desktop-frames: $*" >&2; [ -f "$work/numbrook.log" ] && cat "$work/numbrook.log" >&2; exit 1; }

xvfb_start "$work/xvfb.log"
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
"$game" >"$work/numbrook.log" 2>&1 &
game_pid=$!
window=""
xvfb_find_window "$game_pid" numbrook
xvfb_await_viewable "$window" || fail "the window never became visible"

# Raw pixels, so that equal frames are equal files.
n=0
grab() { n=$((n + 1)); import -window "$window" "ppm:$work/$n.ppm" 2>/dev/null; }
colours() { convert "$work/$1.ppm" -format %k info:; }
# Waits for a frame that shows more than one colour, is the same in the next screenshot and
# differs from frame $1 (0: none); sets still to its number.
await_still() {
  local previous=0
  for _ in $(seq 200); do
    grab || continue
    if [ "$previous" -gt 0 ] && cmp -s "$work/$previous.ppm" "$work/$n.ppm" && [ "$(colours "$n")" -gt 1 ] &&
       { [ "$1" -eq 0 ] || ! cmp -s "$work/$1.ppm" "$work/$n.ppm"; }; then
      still=$n
      return 0
    fi
    previous=$n
    sleep 0.1
  done
  return 1
}
still=0
await_still 0 || fail "the splash never held still"
splash=$still
convert "$work/$splash.ppm" "$out/splash.png"
await_still "$splash" || fail "the tutorial never held still after the splash"
convert "$work/$still.ppm" "$out/tutorial.png"
xvfb_close_and_wait "$xclose" "$window" "$game_pid" numbrook
game_pid=""
