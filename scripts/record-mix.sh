#!/usr/bin/env bash
# Records what the real game mixes while a player goes through its music switches, for
# scripts/mix-steps.py to look for clicks in. Each run is a fresh process with a fresh store,
# under Xvfb, with SDL's disk audio driver writing the mix (32-bit float stereo, 44.1 kHz) in
# real time: the three tutorial pages, the title, a new game, a drag, then pause and resume twice.
# Beside each recording RUN.raw, RUN.marks names each step with the frame the recording had
# reached when it was played. With QUIET=1 a run starts on the title (the tutorial seen) and only
# waits there for 18 s: a mix with no switch and no input, the same from run to run.
#
# Usage: scripts/record-mix.sh OUT_DIR [RUNS] [BUILD_DIR]   (default 4 runs, folder build)
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out=${1:?usage: record-mix.sh OUT_DIR [RUNS] [BUILD_DIR]}
runs=${2:-4}
build=${3:-build}
[[ "$build" = /* ]] || build="$root/$build"
game="$build/bin/numbrook"
xclose="$build/bin/xclose"
mkdir -p "$out" && out=$(cd "$out" && pwd)

fail() { echo "record-mix: $*" >&2; exit 1; }
[ -x "$game" ] && [ -x "$xclose" ] || fail "build numbrook and xclose in $build first"
source "$root/tests/e2e/xvfb_lib.sh"
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  xvfb_stop
  wait 2>/dev/null
}
trap cleanup EXIT
xvfb_start "$out/xvfb.log"
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

for run in $(seq "$runs"); do
  raw="$out/$run.raw"
  marks="$out/$run.marks"
  home="$out/home-$run"
  rm -rf "$raw" "$marks" "$home"
  mkdir -p "$home/data"
  save="$home/data/Brackenmoth/Main/Cindergrid%2Fsave.json"
  if [ "${QUIET:-0}" = 1 ]; then
    mkdir -p "$(dirname "$save")"
    echo '{"hasSeenTutorial":true}' >"$save"
  fi
  mark() { echo "$1 $(( $(stat -c %s "$raw" 2>/dev/null || echo 0) / 8 ))" >>"$marks"; }

  HOME="$home" XDG_DATA_HOME="$home/data" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$raw" \
    "$game" >"$out/$run.log" 2>&1 &
  game_pid=$!
  xvfb_find_window "$game_pid" numbrook
  xvfb_await_viewable "$window" || fail "run $run: the window never became visible"
  sleep 4  # the splash
  for _ in $(seq 20); do
    [ "${QUIET:-0}" = 1 ] && break
    [ -f "$save" ] && grep -q '"hasSeenTutorial":true' "$save" && break
    mark tutorial-tap
    tap 160 300
    sleep 0.7
  done
  if [ "${QUIET:-0}" = 1 ]; then
    mark title
    sleep 14
  else
    sleep 3
    mark new-game
    tap 160 378
    sleep 3
    mark drag
    drag 245 445 137 250
    sleep 1.5
    for round in 1 2; do
      mark pause
      tap 160 105
      sleep 3
      mark resume
      tap 236 378
      sleep 3
    done
  fi
  mark close
  "$xclose" "$window" || fail "run $run: xclose failed"
  wait "$game_pid"
  game_pid=""
  echo "run $run: $(( $(stat -c %s "$raw") / 8 )) frames in $raw"
done
