#!/usr/bin/env bash
# The game where the display is missing or goes away:
#  - with no display at all it must not run unseen: "Error : " and a reason, exit status 255;
#  - when its X server dies it must end promptly instead of hanging.
# Usage: hostile_display_test.sh NUMBROOK ARTEFACT_DIR
set -u

game=$(realpath "$1")
artefacts=$2
mkdir -p "$artefacts"
log="$artefacts/hostile_display.log"
rm -f "$log"

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null
  xvfb_stop
  wait 2>/dev/null
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$log" ] && { echo "--- program output ---"; cat "$log"; }; exit 1; }

# Waits up to $2 tenths of a second for process $1 to end; false when it still runs.
ends_within() {
  for _ in $(seq "$2"); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  ! kill -0 "$1" 2>/dev/null
}

# No display: neither X nor Wayland, and no driver asked for by name.
(cd "$artefacts" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$game") >"$log" 2>/dev/null &
game_pid=$!
ends_within "$game_pid" 200 || fail "with no display numbrook still runs after 20 s"
wait "$game_pid"
status=$?
game_pid=""
[ "$status" -eq 255 ] || fail "with no display the exit status is $status, expected 255"
grep -q '^Error : .' "$log" || fail "with no display the output does not start with 'Error : ' and a reason"
echo "no display: status 255, $(head -n1 "$log")"

# The X server dies under a running game.
xvfb_start "$artefacts/hostile_xvfb.log"
(cd "$artefacts" && exec "$game") >"$log" 2>&1 &
game_pid=$!
xvfb_find_window "$game_pid" numbrook
sleep 1
kill -KILL "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null
xvfb_pid=""
ends_within "$game_pid" 100 || fail "numbrook still runs 10 s after its X server died"
wait "$game_pid"
status=$?
game_pid=""
[ "$status" -ne 0 ] || fail "numbrook reported success after losing its display"
echo "PASS: no display refused; lost display ended the program with status $status"
