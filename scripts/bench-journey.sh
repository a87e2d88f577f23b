#!/usr/bin/env bash
# Plays the whole journey in the real 320 x 568 window under Xvfb (Mesa's software GL, as the
# real-window tests draw) and prints what a player feels: the time from start to the first title
# frame, the longest gap between presented frames, the longest frame of the game's own work,
# peak resident memory and the CPU per idle frame, split into the GL driver's work and the rest.
# A benchmark, not a test: CI does not run it, and its figures move with the machine's load.
#
# The program writes one line per frame (NUMBROOK_FRAME_LOG, see platform/FrameLog.hpp); the
# script notes the wall-clock time of each step it plays and places every frame in its step.
# Three runs, each a fresh process:
#   A  a first run: splash, the three tutorial pages, the title, nine palette changes (back to the
#      first), a new game, six pieces dragged onto the board, the flip this earns, pause, resume
#      in the same process, close;
#   B  a saved board with a group of three ready to clear and one of two that a drag completes:
#      title, resume (the game view's first use in the process), clear, drag, clear, flip, pause;
#   C  the real-window test's nearly full board: resume, the drag that ends the game, retry,
#      pause, a palette change.
# "Own work" is the frame from reading input to handing the stage to SDL's renderer (input,
# timers, the engine's and the game's update, queueing the draw calls), plus timer handlers run
# between frames; the present (SDL flushing its queue to GL, the rasteriser, the swap) is not.
# The idle CPU comes from the kernel's per-thread run times (schedstat) over a few seconds of
# idle frames: the driver's share is the main thread's time in the present plus Mesa's
# rasteriser threads; the rest of the main thread is the game, the engine and SDL's queue. Minor
# page faults per idle frame come from the process's count (all threads) over the same seconds.
#
# Usage: scripts/bench-journey.sh [BUILD_DIR]   (default: build; a relative folder is taken from
# the repository's root)
# Environment: BENCH_DISPLAY (an X display number to use, e.g. 42; by default Xvfb picks a free
# one), IDLE_SECONDS (length of each idle measurement, default 4), KEEP (a folder to keep the
# logs in; by default they are deleted), SHOTS (1 to also keep a screenshot of each stage in it,
# which disturbs the figures), REPORT_ONLY (a folder KEEP filled: print its figures again without
# playing), BENCH_WRAP (a command to run the game under, e.g. "perf record -k
# mono -o /tmp/%r.perf --" to profile a stall, %r standing for the run's letter; the memory and
# CPU figures then describe that command).
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build=${1:-build}
[[ "$build" = /* ]] || build="$root/$build"
idle_seconds=${IDLE_SECONDS:-4}
game="$build/bin/numbrook"
xclose="$build/bin/xclose"

fail() { echo "bench-journey: $*" >&2; exit 1; }
if [ -n "${REPORT_ONLY:-}" ]; then
  # The figures again from the logs a run kept.
  work=$REPORT_ONLY
  [ -f "$work/A.frames" ] || fail "$work holds no frame logs (KEEP keeps them)"
else
play() {
command -v xdotool >/dev/null && command -v Xvfb >/dev/null || fail "xdotool and Xvfb are needed (scripts/install-deps.sh)"
[ -f "$build/CMakeCache.txt" ] || fail "$build is not configured (run make build)"
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" ||
  echo "bench-journey: warning: $build is not a Release build; the figures will not compare" >&2
cmake --build "$build" --target numbrook xclose >/dev/null || fail "the build failed"

work=$(mktemp -d)
source "$root/tests/e2e/xvfb_lib.sh"
game_pid=""
own_xvfb=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  [ -n "$own_xvfb" ] && kill "$own_xvfb" 2>/dev/null
  xvfb_stop
  wait 2>/dev/null
  if [ -n "${KEEP:-}" ]; then mkdir -p "$KEEP" && cp -r "$work"/. "$KEEP"/; fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ -n "${BENCH_DISPLAY:-}" ]; then
  Xvfb ":$BENCH_DISPLAY" -screen 0 640x800x24 -nolisten tcp -noreset 2>"$work/xvfb.log" &
  own_xvfb=$!
  export DISPLAY=":$BENCH_DISPLAY" SDL_AUDIODRIVER=dummy
  unset SDL_VIDEODRIVER
else
  xvfb_start "$work/xvfb.log"
fi
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getdisplaygeometry >/dev/null 2>&1 || fail "the X server on $DISPLAY does not answer"

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
export HOME="$work/home" XDG_DATA_HOME="$work/home/data"
mkdir -p "$XDG_DATA_HOME/Brackenmoth/Main"
save="$XDG_DATA_HOME/Brackenmoth/Main/Cindergrid%2Fsave.json"

now_ms() { date +%s%3N; }
run=""
step() { echo "$(now_ms) $1" >>"$work/$run.steps"; }

window=""
launch() {
  run=$1
  : >"$work/$run.steps"
  step start
  local wrap=${BENCH_WRAP:-}
  NUMBROOK_FRAME_LOG="$work/$run.frames" ${wrap//%r/$run} "$game" >"$work/$run.out" 2>&1 &
  game_pid=$!
  xvfb_find_window "$game_pid" numbrook
  xvfb_await_viewable "$window" || fail "run $run: the window never became visible"
  step splash
  # The engine notes each new scene; the second is the main scene, after the splash. Wait for the
  # frame that began it to be presented (the log is written out after that frame).
  for _ in $(seq 1200); do
    awk '/^N .* scene$/ { n++ } /^F/ && n >= 2 { found = 1 } END { exit !found }' "$work/$run.frames" 2>/dev/null &&
      { step main-scene; return 0; }
    kill -0 "$game_pid" 2>/dev/null || fail "run $run: the game ended during the splash"
    sleep 0.05
  done
  fail "run $run: the main scene was not shown within 60 s"
}
finish() {
  step close
  grep VmHWM "/proc/$game_pid/status" | awk '{ print $2 }' >"$work/$run.hwm"
  xvfb_close_and_wait "$xclose" "$window" "$game_pid" numbrook
  game_pid=""
}
# Screenshots slow the X server down and show as long presents: only when asked for.
shot() { [ "${SHOTS:-0}" = 1 ] && import -window "$window" "$work/$run-$1.png" 2>/dev/null; }

# Window positions: a board cell's centre (the tray pieces are held by their first cell), the
# tray pieces, the title's buttons, the flip indicator, the score.
cell_x() { echo $((44 + 464 * $1 / 10)); }
cell_y() { echo $((157 + 463 * $1 / 10)); }
drag_v() { drag 245 445 "$(cell_x "$1")" "$(cell_y "$2")"; }
drag_h() { drag 76 466 "$(cell_x "$1")" "$(cell_y "$2")"; }
# The centre of a horizontal board piece whose first cell is at column $1, row $2.
tap_piece_h() { tap $(($(cell_x "$1") + 23)) "$(cell_y "$2")"; }

# Per-thread CPU nanoseconds (schedstat) of the game: "thread name ns", the main thread named main.
cpu_sample() {
  local t id name
  for t in /proc/"$game_pid"/task/*; do
    id=$(basename "$t")
    name=$(tr ' ' '_' <"$t/comm")
    [ "$id" = "$game_pid" ] && name=main
    printf '%s %s %s\n' "$id" "$name" "$(cut -d' ' -f1 "$t/schedstat")"
  done >"$work/$run.$1.cpu"
}
# The process's minor page faults, all threads: field 10 of /proc/PID/stat, the 8th after the
# name in brackets.
faults_sample() { sed 's/.*) //' "/proc/$game_pid/stat" | cut -d' ' -f8 >>"$work/$run.$1.faults"; }
idle() {
  step "idle-$1"
  cpu_sample "idle-$1-start"
  faults_sample "idle-$1"
  sleep "$idle_seconds"
  faults_sample "idle-$1"
  cpu_sample "idle-$1-end"
  step "after-idle-$1"
}

saved_has() { [ -f "$save" ] && grep -q "$1" "$save"; }
wait_for() {
  local limit=$1
  shift
  for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.1; done
  return 1
}

# --- Run A: a first run. ---
launch A
step tutorial
for _ in $(seq 40); do
  tap 160 300
  sleep 0.7
  saved_has '"hasSeenTutorial":true' && break
done
saved_has '"hasSeenTutorial":true' || fail "run A: the tutorial was never completed"
sleep 2
shot title
idle title
step palette
for _ in $(seq 9); do tap 256 437; sleep 0.5; done
sleep 0.5
step new-game
tap 160 378
sleep 2.5
shot game
idle game
step drags
drag_h 0 0; sleep 0.8
drag_v 5 0; sleep 0.8
drag_h 0 5; sleep 0.8
drag_v 5 3; sleep 0.8
drag_h 2 2; sleep 0.8
drag_v 3 3; sleep 1.2
shot placed
step flip
tap 61 71
sleep 1.5
shot flipped
step pause
tap 160 105
sleep 2.5
step resume
tap 236 378
sleep 2.5
finish

# --- Run B: a saved board with clears waiting. ---
# Pieces in game pixels: column c, row r at x 81 + 180c, y 519 + 180r. A group of three
# horizontal pieces 3-4, 4-5, 5-6 stacked at the top left is matched already; 6-7 at column 3,
# row 3 waits for the tray's 7-8 below it.
piece() { printf '{"x":%d,"y":%d,"vert":%s,"first":%d,"second":%d}' $((81 + 180 * $1)) $((519 + 180 * $2)) "$3" "$4" "$5"; }
board="$(piece 0 0 false 3 4),$(piece 0 1 false 4 5),$(piece 0 2 false 5 6),$(piece 3 3 false 6 7)"
printf '{"hasSeenTutorial":true,"palette":0,"pieces":[%s],"savedScore":12,"numberList":[2,3,4,5,6,7,8,2,3,4,5,6,7,8],"currentVPiece":{"first":1,"second":9},"currentHPiece":{"first":7,"second":8},"hasFlip":true,"flipCountdown":0,"normalScore":40}' \
  "$board" >"$save"
launch B
sleep 1.5
shot title
step resume
tap 236 378
sleep 2.5
shot resumed
step clear-three
tap_piece_h 0 0
sleep 2.5
step drag
drag_h 3 4
sleep 1.2
step clear-two
tap_piece_h 3 3
sleep 3
shot cleared
step flip
tap 61 71
sleep 1.5
step pause
tap 160 105
sleep 2.5
finish

# --- Run C: the game ends and starts again. ---
pieces=""
for row in 0 1 2 3; do for col in 0 2 4; do pieces="$pieces${pieces:+,}$(piece "$col" "$row" false 5 5)"; done; done
for row in 4 5; do for col in 0 2; do pieces="$pieces,$(piece "$col" "$row" false 5 5)"; done; done
pieces="$pieces,$(piece 4 4 true 5 5)"
printf '{"hasSeenTutorial":true,"palette":0,"pieces":[%s],"savedScore":0,"numberList":[5,5,5,5,5,5],"currentVPiece":{"first":5,"second":5},"currentHPiece":{"first":5,"second":5},"hasFlip":false,"flipCountdown":5,"normalScore":40}' \
  "$pieces" >"$save"
launch C
sleep 1.5
step resume
tap 236 378
sleep 2.5
step game-over
drag_v 5 4
sleep 2.5
shot over
step retry
tap 218 488
sleep 2.5
shot retry
step pause
tap 160 105
sleep 2.5
step palette
tap 256 437
sleep 1
finish
}
play
fi

# --- The figures. ---
report() {
  awk -v run="$1" -v idle_s="$idle_seconds" '
    FNR == 1 { file++ }
    file == 1 { step_t[++steps] = $1; step_n[steps] = $2; if ($2 == "start") launch_ms = $1; next }
    file == 2 && /^# epoch_ms/ { epoch = $3; for (i = 1; i <= steps; i++) step_t[i] -= epoch; next }
    file == 2 && /^N/ { if ($3 == "scene" && ++scenes == 2) main_scene = $2; next }
    file == 2 && /^F/ {
      n++
      start[n] = $2; end[n] = $2 + $3 + $4 + $5 + $6 + $7
      work[n] = $3 + $4 + $5 + $6 + $8; present[n] = $7; cpuw[n] = $9; cpup[n] = $10
      next
    }
    function where(t,   i, s) {
      s = "before the first step"
      for (i = 1; i <= steps; i++) if (step_t[i] <= t) s = sprintf("%s +%.2f s", step_n[i], (t - step_t[i]) / 1000)
      return s
    }
    function step_time(name,   i) { for (i = 1; i <= steps; i++) if (step_n[i] == name) return step_t[i]; return -1 }
    END {
      if (n == 0) { print "run " run ": no frames logged"; exit }
      # The first frame of the main scene: the title, or the tutorial on a first run.
      first_main = 0
      for (i = 1; i <= n; i++) if (main_scene > 0 && end[i] >= main_scene) { first_main = i; break }
      printf "run %s: %d frames\n", run, n
      if (first_main) printf "  start to the first frame after the splash: %.2f s (the splash lasts 2.5 s)\n", (end[first_main] + epoch - launch_ms) / 1000
      gap = 0; gi = 0
      for (i = 2; i <= n; i++) if (end[i] - end[i - 1] > gap) { gap = end[i] - end[i - 1]; gi = i }
      if (gi) printf "  longest gap between presented frames: %.0f ms, at %s\n", gap, where(end[gi - 1])
      gap = 0; gj = 0
      for (i = first_main + 1; i <= n; i++) if (end[i] - end[i - 1] > gap) { gap = end[i] - end[i - 1]; gj = i }
      if (gj) printf "  after start-up: %.0f ms, at %s\n", gap, where(end[gj - 1])
      w = 0; wi = 0
      for (i = 1; i <= first_main; i++) if (work[i] > w) { w = work[i]; wi = i }
      if (wi) printf "  longest own work in start-up (to the first main-scene frame): %.1f ms, at %s\n", w, where(start[wi])
      # The five longest frames of own work after start-up.
      m = 0
      for (i = first_main + 1; i <= n; i++) { m++; idx[m] = i }
      for (a = 1; a <= m && a <= 5; a++) {
        best = a
        for (b = a + 1; b <= m; b++) if (work[idx[b]] > work[idx[best]]) best = b
        t = idx[a]; idx[a] = idx[best]; idx[best] = t
      }
      printf "  longest own work after start-up, wall [main thread CPU]:"
      for (a = 1; a <= m && a <= 5; a++) printf "%s %.1f ms [%.1f] (%s)", (a > 1 ? "," : ""), work[idx[a]], cpuw[idx[a]], where(start[idx[a]])
      printf "\n"
      # The longest frame of each step, in the order played.
      for (i = first_main + 1; i <= n; i++) {
        k = 0
        for (j = 1; j <= steps; j++) if (step_t[j] <= start[i]) k = j
        if (k && work[i] > step_w[k]) { step_w[k] = work[i]; step_c[k] = cpuw[i] }
      }
      printf "  longest own work by step, wall [CPU]:"
      for (j = 1; j <= steps; j++) if (j in step_w) printf " %s %.1f [%.1f];", step_n[j], step_w[j], step_c[j]
      printf "\n"
      p = 0; pi = 0
      for (i = first_main + 1; i <= n; i++) if (present[i] > p) { p = present[i]; pi = i }
      if (pi) printf "  longest present after start-up: %.1f ms, at %s\n", p, where(start[pi])
      # Idle windows: frames that start inside them.
      split("title game", views, " ")
      for (v = 1; v <= 2; v++) {
        a0 = step_time("idle-" views[v]); a1 = step_time("after-idle-" views[v])
        if (a0 < 0 || a1 < 0) continue
        k = 0; sw = 0; sp = 0; scw = 0; scp = 0
        for (i = 1; i <= n; i++) if (start[i] >= a0 && start[i] < a1) { k++; sw += work[i]; sp += present[i]; scw += cpuw[i]; scp += cpup[i] }
        if (k) printf "  idle %s: %d frames, %.1f fps; per frame: own work %.2f ms, present %.2f ms (wall); main thread CPU %.2f ms in own work, %.2f ms in the present\n", views[v], k, k * 1000 / (a1 - a0), sw / k, sp / k, scw / k, scp / k
        print "IDLE " run " " views[v] " " k " " scw " " scp > "/dev/stderr"
      }
    }
  ' "$work/$1.steps" "$work/$1.frames"
}
# The idle CPU per thread group, over the frames the log counted in the same window.
idle_cpu() {
  local run=$1 view=$2 frames=$3 cpu_work=$4 cpu_present=$5
  [ -f "$work/$run.idle-$view-start.cpu" ] || return 0
  awk -v frames="$frames" -v cw="$cpu_work" -v cp="$cpu_present" -v view="$view" '
    FNR == 1 { file++ }
    file == 1 { before[$1] = $3; next }
    { d = ($3 - before[$1]) / 1e6
      if ($2 == "main") main += d
      else if ($2 ~ /^llvmpipe/ || $2 ~ /^lp/) raster += d
      else if ($2 ~ /SDLAudio|audio/) audio += d
      else other += d }
    END {
      if (frames == 0) exit
      game = cw / frames
      driver = (main - cw) / frames + raster / frames
      printf "  idle %s CPU per frame: %.2f ms game, engine and SDL queue; %.2f ms GL driver (present on the main thread %.2f, rasteriser threads %.2f); audio %.2f, other %.2f\n", \
        view, game, driver, (main - cw) / frames, raster / frames, audio / frames, other / frames
    }
  ' "$work/$run.idle-$view-start.cpu" "$work/$run.idle-$view-end.cpu"
  [ -f "$work/$run.idle-$view.faults" ] && [ "$frames" -gt 0 ] &&
    awk -v frames="$frames" -v view="$view" 'NR == 1 { a = $1 } NR == 2 { b = $1 }
      END { printf "  idle %s minor page faults per frame (all threads): %.1f\n", view, (b - a) / frames }' \
      "$work/$run.idle-$view.faults"
  return 0
}

echo
if [ -n "${REPORT_ONLY:-}" ]; then echo "bench-journey: the logs in $work"
else echo "bench-journey: $game; load average $load_before at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end"; fi
for r in A B C; do
  report "$r" 2>"$work/$r.idle"
  while read -r _ rr view frames cw cp; do idle_cpu "$rr" "$view" "$frames" "$cw" "$cp"; done <"$work/$r.idle"
  printf '  peak resident memory (VmHWM): %s MB\n' "$(awk '{ printf "%.0f", $1 / 1024 }' "$work/$r.hwm")"
done
