#!/usr/bin/env bash
# Takes the gallery's screenshots (docs/examples/screenshots/<name>.png) from the real window of
# each example under a private Xvfb server, after playing it a little through xdotool.
# Usage: scripts/example-screenshots.sh [BUILD_DIR] [NAME...]
#   BUILD_DIR (default: build) holds examples/<name>/<name>, as the tests build them
#   (cmake --build BUILD_DIR --target <name>); with no NAME every example there is taken.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/${1:-build}"
shift || true
out="$root/docs/examples/screenshots"
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for dir in "$root"/docs/examples/*/; do
    [ -f "$dir/CMakeLists.txt" ] && names+=("$(basename "$dir")")
  done
fi
mkdir -p "$out"
work=$(mktemp -d)
export HOME="$work" XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_DATA_HOME"

fail() { echo "example-screenshots.sh: $*" >&2; exit 1; }
source "$root/tests/e2e/xvfb_lib.sh"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; xvfb_stop; rm -rf "$work"' EXIT
xvfb_start "$work/xvfb.log"

key_hold() { xdotool keydown --window "$window" "$1"; sleep "$2"; xdotool keyup --window "$window" "$1"; }
key_tap() { key_hold "$1" 0.1; }
click() { xdotool mousemove --window "$window" "$1" "$2" mousedown 1; sleep 0.1; xdotool mouseup 1; }

shot() { import -window "$window" -strip "$out/$name.png"; }

# What each example is shown doing, and when it is taken; the others are taken as they start.
act() {
  case "$1" in
    sprites) xdotool keydown --window "$window" Right; sleep 1; shot; xdotool keyup --window "$window" Right ;;
    text) key_tap space; sleep 0.5; shot ;;
    sound) key_tap Down; key_tap Down; key_tap Left; sleep 0.3; shot ;;
    masks) xdotool mousemove --window "$window" 196 60; sleep 1.5; shot ;;
    particles) sleep 1.2; click 220 100; sleep 0.1; shot ;;
    tile_level)
      xdotool keydown --window "$window" Right
      sleep 1.4; key_tap space; sleep 0.3; shot
      xdotool keyup --window "$window" Right ;;
    input)
      xdotool type --window "$window" --delay 80 hello
      xdotool mousemove --window "$window" 220 170 click 4 click 4
      xdotool keydown --window "$window" Shift_L; sleep 0.3; shot
      xdotool keyup --window "$window" Shift_L ;;
    store_console) key_tap space; key_tap space; key_tap s; sleep 0.5; key_tap grave; sleep 0.3; click 267 10; sleep 0.3; shot ;;
    brick_breaker) click 180 300; sleep 0.75; shot ;;
    scenes) key_tap space; sleep 2.5; shot ;;
    leaderboard) key_tap 3; key_tap 1; key_tap 3; sleep 0.5; shot ;;
    *) sleep 1.5; shot ;;
  esac
}

for name in "${names[@]}"; do
  program="$build/examples/$name/$name"
  [ -x "$program" ] || fail "$program is not built (cmake --build ${1:-build} --target $name)"
  (cd "$(dirname "$program")" && exec "$program") >"$work/$name.log" 2>&1 &
  pid=$!
  window=""
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1) && [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/$name.log" >&2; fail "$name exited before its window appeared"; }
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window of $name appeared"
  sleep 0.5
  act "$name"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "example-screenshots.sh: wrote $out/$name.png"
done
