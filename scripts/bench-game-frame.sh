#!/usr/bin/env bash
# Instructions per frame of the game's frame (game_frame_bench: empty game, idle board, busiest
# frame), counted by callgrind over a fixed number of frames, then the benchmark's own timed run.
# Counted: everything inside measuredFrame, i.e. the framework frame (input, timers, the
# enter-frame broadcast with the engine's update and tile queueing) and the hand-over of the
# stage to SDL_RenderGeometry on SDL's software renderer into a 4 x 4 surface, flush included.
# The warm-up frames and the set-up between frames are not counted. valgrind comes from
# scripts/install-deps.sh; this script is not part of CI.
#
# Usage: scripts/bench-game-frame.sh
# Environment: BUILD (a Release build folder, default build), FRAMES (frames counted per case,
# default 100), TIMED (1 to also run the timed benchmark afterwards, the default; 0 skips it).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

BUILD=${BUILD:-build}
FRAMES=${FRAMES:-100}
TIMED=${TIMED:-1}
if ! [[ "$FRAMES" =~ ^[1-9][0-9]{0,4}$ ]]; then
  echo "bench-game-frame: FRAMES must be a positive whole number, got '$FRAMES'" >&2
  exit 2
fi
if ! command -v valgrind >/dev/null; then
  echo "bench-game-frame: valgrind is missing; scripts/install-deps.sh installs it" >&2
  exit 1
fi

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCINDERGRID_BENCH=ON >/dev/null
fi
if ! grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$BUILD/CMakeCache.txt"; then
  echo "bench-game-frame: warning: $BUILD is not a Release build; the figures will not compare" >&2
fi
cmake --build "$BUILD" --target game_frame_bench >/dev/null
BIN="$ROOT/$BUILD/bin/game_frame_bench"
OUT="$ROOT/$BUILD/bench-game-frame"
mkdir -p "$OUT"

export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

declare -A IR
printf '%-14s %14s %12s\n' case "Ir per frame" "allocs"
for c in BM_EmptyGame BM_IdleBoard BM_BusyFrame; do
  profile="$OUT/$c.callgrind"
  GAME_FRAMES=$FRAMES valgrind --tool=callgrind --toggle-collect='*measuredFrame*' \
    --callgrind-out-file="$profile" "$BIN" --benchmark_filter="^$c/" \
    >"$OUT/$c.log" 2>&1
  total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$profile" | tail -1)
  [ -n "$total" ] || total=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$profile" | tail -1)
  allocs=$(sed 's/\x1b\[[0-9;]*m//g' "$OUT/$c.log" | awk -v c="$c" '$1 ~ "^"c"/" { print $NF }')
  IR[$c]=$((total / FRAMES))
  printf '%-14s %14d %12s\n' "$c" "${IR[$c]}" "${allocs:-?}"
done
awk -v b="${IR[BM_BusyFrame]}" -v e="${IR[BM_EmptyGame]}" \
  'BEGIN { printf "busiest / empty, instructions: %.2fx\n", b / e }'
echo "profiles and logs: $OUT (callgrind_annotate <profile> lists the functions)"

if [ "$TIMED" = 1 ]; then
  echo
  "$BIN"
fi
