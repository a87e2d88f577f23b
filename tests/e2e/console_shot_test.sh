#!/usr/bin/env bash
# The debug console over a test scene in a real window under a private Xvfb server, driven the
# way a developer would: the backquote key pauses, the step button advances one update, a click
# selects an entity and a Shift-drag moves it, the backquote key resumes, and the scene's H key
# takes the console off the stage. A screenshot of the window is kept at each stage.
# Usage: console_shot_test.sh CONSOLE_SHOT XCLOSE ARTEFACT_DIR
set -u

program=$(realpath "$1")
xclose=$(realpath "$2")
artefacts=$3
mkdir -p "$artefacts"
log="$artefacts/console_shot.log"
rm -f "$log" "$artefacts"/console_[0-9]*.png

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  xvfb_stop
  wait 2>/dev/null
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$log" ] && { echo "--- program output ---"; cat "$log"; }; exit 1; }

# Waits up to 20 s for a line of the program's output that matches the pattern.
await() {
  for _ in $(seq 200); do
    grep -qE "$1" "$log" 2>/dev/null && return 0
    kill -0 "$program_pid" 2>/dev/null || fail "the program exited while waiting for '$1'"
    sleep 0.1
  done
  fail "no line matching '$1' within 20 s"
}
shot() {
  sleep 0.3  # a few frames, so the window shows the change
  import -window "$window" "$artefacts/console_$1.png" || fail "screenshot $1 failed"
}
# Window-relative pointer moves; the program reads the pointer at its next frame.
at() { xdotool mousemove --window "$window" "$1" "$2"; sleep 0.1; }
# A click held over a few frames, as a hand makes it (the console reads the press and the
# release in separate steps).
press() { xdotool mousedown 1; sleep 0.15; xdotool mouseup 1; sleep 0.1; }

xvfb_start "$artefacts/console_shot_xvfb.log"
(cd "$artefacts" && exec "$program") >"$log" 2>&1 &
program_pid=$!
await '^ready$'

xvfb_find_window "$program_pid" "the program"
# Up to 10 s for the window to be shown.
xvfb_await_viewable "$window" 100
# No window manager runs here: give the window the keyboard focus directly.
at 160 300
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.2
shot 1_running

xdotool key grave
await '^paused 1$'
shot 2_paused

# The step button: the third button of the strip at x 180 (small layout).
at 230 10
press
await '^updates '
steps=$(grep -c '^updates ' "$log")
[ "$steps" -eq 1 ] || fail "one step ran $steps updates"
shot 3_stepped

# Select the red entity (logical 400, 1000, shown at about 103, 257), then drag it with Shift.
at 103 257
press
await '^selected 1$'
xdotool keydown shift
sleep 0.1
xdotool mousedown 1
sleep 0.1
at 123 277
at 143 297
xdotool mouseup 1
sleep 0.1
xdotool keyup shift
await '^red (4[5-9][0-9]|5[0-9][0-9])'
shot 4_dragged

xdotool key grave
await '^paused 0$'
shot 5_resumed

xdotool key h
await '^hidden$'
shot 6_hidden

xvfb_close_and_wait "$xclose" "$window" "$program_pid" "the program"
program_pid=""
echo "PASS: paused, stepped once, dragged red to $(grep '^red ' "$log" | tail -n1 | cut -d' ' -f2-), resumed, hidden; screenshots in $artefacts"
