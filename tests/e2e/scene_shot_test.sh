#!/usr/bin/env bash
# Shows the graphics test scene in a real window under a private Xvfb server, takes a screenshot
# of the window at its own size, keeps it as the artefact scene_shot.png, closes the window the
# way a window manager would, and has the picture checked: window size, tints, no dark fringes
# or light halos, crisp edges.
# Usage: scene_shot_test.sh SCENE_SHOT SCENE_SHOT_CHECK XCLOSE ARTEFACT_DIR
set -u

program=$(realpath "$1")
checker=$(realpath "$2")
xclose=$(realpath "$3")
artefacts=$4
mkdir -p "$artefacts"
shot="$artefacts/scene_shot.png"
marked="$artefacts/scene_shot_faults.png"
log="$artefacts/scene_shot.log"
rm -f "$shot" "$marked" "$log"

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  xvfb_stop
  wait 2>/dev/null
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$log" ] && { echo "--- program output ---"; cat "$log"; }; exit 1; }

xvfb_start "$artefacts/scene_shot_xvfb.log"

# The data root is the program's folder, whatever the working directory.
(cd "$artefacts" && exec "$program") >"$log" 2>&1 &
program_pid=$!

# "ready": the scene has been drawn and presented a few times.
for _ in $(seq 600); do
  grep -qx ready "$log" 2>/dev/null && break
  kill -0 "$program_pid" 2>/dev/null || fail "scene_shot exited before showing its scene"
  sleep 0.1
done
grep -qx ready "$log" || fail "scene_shot did not show its scene within 60 s"

xvfb_find_window "$program_pid" scene_shot
xvfb_await_viewable "$window" || fail "the window is not visible"
width=$(awk '/^ *Width:/ {print $2}' <<<"$window_info")
height=$(awk '/^ *Height:/ {print $2}' <<<"$window_info")
[ "$width" = 320 ] && [ "$height" = 568 ] || fail "window is ${width}x${height}, expected 320x568"

# The window's own pixels at its own size.
import -window "$window" "$shot" || fail "screenshot failed"

xvfb_close_and_wait "$xclose" "$window" "$program_pid" scene_shot
program_pid=""

echo "window $window ${width}x${height}; screenshot $shot"
"$checker" "$shot" "$(dirname "$program")" "$marked"
