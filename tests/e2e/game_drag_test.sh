#!/usr/bin/env bash
# Plays the real program in a private Xvfb server with the mouse, as a first-time player would:
# past the splash, three taps through the tutorial, "new game" on the title, then the vertical
# tray piece dragged onto the board (press, move in steps, release). Screenshots before and after
# the drop must show the piece on the board where there was none and a new piece in the tray slot.
# The screenshots stay in the artefact folder.
# Usage: game_drag_test.sh NUMBROOK XCLOSE ARTEFACT_DIR
set -u

game=$1
xclose=$2
artefacts=$3
mkdir -p "$artefacts"
before="$artefacts/game_drag_before.png"
after="$artefacts/game_drag_after.png"
log="$artefacts/game_drag.log"
rm -f "$before" "$after" "$log"

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
game_pid=""
home=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  xvfb_stop
  wait 2>/dev/null
  [ -n "$home" ] && rm -rf "$home"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$log" ] && { echo "--- program output ---"; cat "$log"; }; exit 1; }

# A first run: no saved settings, game or best score.
home=$(mktemp -d)
export HOME="$home" XDG_DATA_HOME="$home/data"

xvfb_start "$artefacts/game_drag_xvfb.log"
(cd "$artefacts" && exec "$game") >"$log" 2>&1 &
game_pid=$!

window=""
for _ in $(seq 600); do
  window=$(xdotool search --name '^Numbrook$' 2>/dev/null | head -n1)
  [ -n "$window" ] && break
  kill -0 "$game_pid" 2>/dev/null || fail "numbrook exited before its window appeared"
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled Numbrook appeared within 60 s"
for _ in $(seq 300); do
  info=$(xwininfo -id "$window" 2>/dev/null)
  grep -q "Map State: IsViewable" <<<"$info" && break
  sleep 0.1
done
grep -q "Map State: IsViewable" <<<"$info" || fail "the window never became visible"

alive() { kill -0 "$game_pid" 2>/dev/null || fail "numbrook exited while being played"; }
# Pointer actions in window pixels.
press() { xdotool mousemove --window "$window" "$1" "$2" mousedown 1; }
release() { xdotool mousemove --window "$window" "$1" "$2" mouseup 1; }
click() { press "$1" "$2"; sleep 0.4; release "$1" "$2"; }
shot() { import -window "$window" "$1" || fail "screenshot $1 failed"; }

# Pixels of a rectangle (x y w h, window pixels) of a screenshot that show the given colour.
count_colour() {
  local file=$1 x=$2 y=$3 w=$4 h=$5 colour=$6
  convert "$file" -crop "${w}x${h}+${x}+${y}" +repage -format %c histogram:info:- |
    grep -i "#$colour" | awk -F: '{gsub(/ /, "", $1); s += $1} END {print s + 0}'
}

# The board's background colour (first palette). Places, in window pixels: the tutorial's text
# (40..280, 400..500); the vertical tray slot (around 222..267, 421..512); the board cells (2, 2)
# and (2, 3) the piece is dropped on (around 114..160, 227..319).
bg=371536
tutorial_text="40 400 240 100"
slot="226 426 38 80"
target="118 232 38 82"
probe="$artefacts/game_drag_probe.png"

# Pixels of a rectangle (x y w h) of the window that do not show the background, right now.
busy_pixels() {
  local x y w h
  read -r x y w h <<<"$1"
  import -window "$window" "$probe" 2>/dev/null || return 0
  echo $((w * h - $(count_colour "$probe" $x $y $w $h $bg)))
}
# Waits (up to $3 seconds) until the rectangle $1 has at least (ge) or at most (le) $4 pixels off
# the background.
wait_for() {
  local rect=$1 op=$2 limit=$3 n=$4 seconds=${5:-60}
  for _ in $(seq $((seconds * 2))); do
    alive
    local got
    got=$(busy_pixels "$rect")
    [ -n "$got" ] && [ "$got" -"$op" "$n" ] && return 0
    sleep 0.5
  done
  fail "$limit: waited ${seconds}s (rectangle $rect has $got pixels off the background)"
}

# A first run: the splash, then the tutorial. Its third page turn moves the camera to the title.
# The program may run at a few frames a second on a loaded machine: one tap at a time, held long
# enough to be seen, until the tutorial has gone.
wait_for "$tutorial_text" ge "no tutorial text after the splash" 500 120
left=""
for _ in $(seq 8); do
  click 160 300
  sleep 1.5
  got=$(busy_pixels "$tutorial_text")
  if [ -n "$got" ] && [ "$got" -le 50 ]; then left=yes; break; fi
done
[ -n "$left" ] || fail "the tutorial did not leave for the title"
sleep 1.5
click 160 378
# The camera moves to the game and the tray pieces slide in.
wait_for "$slot" ge "no vertical piece in the tray after new game" 1500 60
sleep 1.5
shot "$before"

read -r sx sy sw sh <<<"$slot"
read -r tx ty tw th <<<"$target"
slot_total=$((sw * sh))
target_total=$((tw * th))
target_bg_before=$(count_colour "$before" $tx $ty $tw $th $bg)
slot_bg_before=$(count_colour "$before" $sx $sy $sw $sh $bg)
echo "before: board place $target_bg_before/$target_total background, tray slot $slot_bg_before/$slot_total background"
[ $((target_bg_before * 10)) -ge $((target_total * 8)) ] || fail "the board place is not empty before the drop ($before)"
[ $((slot_bg_before * 10)) -le $((slot_total * 5)) ] || fail "no piece in the vertical tray slot before the drop ($before)"

# Drag: press on the piece, move in steps, release over the board.
press 245 450
sleep 0.2
for i in $(seq 1 10); do
  xdotool mousemove --window "$window" $((245 - 108 * i / 10)) $((450 - 194 * i / 10))
  sleep 0.1
done
sleep 0.3
release 137 256
# The drop slides into place, a new piece slides into the tray.
wait_for "$target" ge "no piece drawn on the board after the drop" $((target_total * 7 / 10)) 30
wait_for "$slot" ge "no new piece in the vertical tray slot" $((slot_total / 2)) 30
sleep 1.5
shot "$after"

target_bg_after=$(count_colour "$after" $tx $ty $tw $th $bg)
slot_bg_after=$(count_colour "$after" $sx $sy $sw $sh $bg)
echo "after: board place $target_bg_after/$target_total background, tray slot $slot_bg_after/$slot_total background"
[ $((target_bg_after * 10)) -le $((target_total * 3)) ] || fail "no piece drawn on the board after the drop ($after)"
[ $((slot_bg_after * 10)) -le $((slot_total * 5)) ] || fail "no new piece in the vertical tray slot ($after)"
rm -f "$probe"

"$xclose" "$window" || fail "xclose could not send the close request"
for _ in $(seq 300); do
  kill -0 "$game_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$game_pid" 2>/dev/null && fail "numbrook still runs 30 s after the close request"
wait "$game_pid"
status=$?
game_pid=""
[ "$status" -eq 0 ] || fail "numbrook exited with status $status, expected 0"
echo "PASS: piece dragged onto the board and a new one dealt; screenshots $before, $after"
