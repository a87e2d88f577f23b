#!/usr/bin/env bash
# Runs the game in a private Xvfb server the way a person would meet it: the window appears with
# the title "Numbrook", is 320 x 568, shows the splash on the first palette's background 0x371536
# (a fresh save folder), and a window-manager close request ends the program with exit status 0.
# The screenshot stays in the artefact folder.
# Usage: xvfb_window_test.sh NUMBROOK XCLOSE ARTEFACT_DIR
set -u

game=$1
xclose=$2
artefacts=$3
mkdir -p "$artefacts"
shot="$artefacts/xvfb_window.png"
log="$artefacts/numbrook.log"
rm -f "$shot" "$log"
rm -rf "$artefacts/window-home"
mkdir -p "$artefacts/window-home/data"
export HOME="$artefacts/window-home" XDG_DATA_HOME="$artefacts/window-home/data"

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  xvfb_stop
  wait 2>/dev/null
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$log" ] && { echo "--- program output ---"; cat "$log"; }; exit 1; }

xvfb_start "$artefacts/xvfb.log"

# The game's data root is the folder of its executable, whatever the working directory.
(cd "$artefacts" && exec "$game") >"$log" 2>&1 &
game_pid=$!

xvfb_find_window "$game_pid" numbrook
xvfb_await_viewable "$window" || fail "the window never became visible"
info=$window_info
width=$(awk '/^ *Width:/ {print $2}' <<<"$info")
height=$(awk '/^ *Height:/ {print $2}' <<<"$info")
left=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
top=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
[ "$width" = 320 ] && [ "$height" = 568 ] || fail "window is ${width}x${height}, expected 320x568"

# Give the program a few frames, then look at the whole screen until the splash shows.
total=$((width * height))
for _ in $(seq 100); do
  sleep 0.2
  import -window root "$shot" || fail "screenshot failed"
  # Share of the window's pixels that show the background colour exactly.
  histogram=$(convert "$shot" -crop "${width}x${height}+${left}+${top}" +repage -format %c histogram:info:-)
  background=$(grep -i '#371536' <<<"$histogram" | awk -F: '{gsub(/ /, "", $1); s += $1} END {print s + 0}')
  [ $((background * 100)) -ge "$total" ] && break
done
echo "window $window at ${left},${top}: $background of $total pixels show the background 0x371536"
[ $((background * 100)) -ge "$total" ] || fail "under 1% of the window shows the 0x371536 background (screenshot: $shot)"

xvfb_close_and_wait "$xclose" "$window" "$game_pid" numbrook
game_pid=""
echo "PASS: window 320x568, splash background shown, closed with status 0; screenshot $shot"
