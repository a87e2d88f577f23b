# Shared by the Xvfb tests: a private X server on a display it picks itself, the waits for a
# program's window, and a finger's taps and drags. The caller defines fail(); xvfb_start LOG sets
# xvfb_pid and exports DISPLAY, xvfb_stop undoes it.

xvfb_pid=""
xvfb_display_file=""

xvfb_start() {
  local log=$1
  # Xvfb writes the number of the free display it took to the given descriptor. Without
  # -noreset the server resets when its last client leaves, and a program started again at that
  # moment (a test that closes the game and relaunches it) finds no display.
  xvfb_display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 640x800x24 -nolisten tcp -noreset 3>"$xvfb_display_file" 2>"$log" &
  xvfb_pid=$!
  for _ in $(seq 300); do
    [ -s "$xvfb_display_file" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start (see $log)"
    sleep 0.1
  done
  [ -s "$xvfb_display_file" ] || fail "Xvfb gave no display number"
  export DISPLAY=":$(head -n1 "$xvfb_display_file")"
  export SDL_AUDIODRIVER=dummy
  unset SDL_VIDEODRIVER
}

xvfb_stop() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
  [ -n "$xvfb_display_file" ] && rm -f "$xvfb_display_file"
  xvfb_display_file=""
}

# Waits up to 60 s for a window titled Numbrook while process $1 runs and sets window to it;
# fails when the process ($2 in messages) ends first or no such window appears.
xvfb_find_window() {
  window=""
  for _ in $(seq 600); do
    window=$(xdotool search --name '^Numbrook$' 2>/dev/null | head -n1)
    [ -n "$window" ] && return 0
    kill -0 "$1" 2>/dev/null || fail "$2 exited before its window appeared"
    sleep 0.1
  done
  fail "no window titled Numbrook appeared within 60 s"
}

# Waits up to $2 tenths of a second (default 300) until window $1 is shown and sets window_info
# to what xwininfo says of it; false when it is not shown by then. A window can be found before
# it is shown.
xvfb_await_viewable() {
  window_info=""
  for _ in $(seq "${2:-300}"); do
    window_info=$(xwininfo -id "$1" 2>/dev/null)
    grep -q "Map State: IsViewable" <<<"$window_info" && return 0
    sleep 0.1
  done
  return 1
}

# Closes window $2 as a window manager would, through the xclose tool $1, and waits up to 30 s for
# process $3 to end; fails unless it ends with status 0. $4 names the program in messages.
xvfb_close_and_wait() {
  local status
  "$1" "$2" || fail "xclose could not send the close request"
  for _ in $(seq 300); do
    kill -0 "$3" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$3" 2>/dev/null && fail "$4 still runs 30 s after the close request"
  wait "$3"
  status=$?
  [ "$status" -eq 0 ] || fail "$4 exited with status $status after the close request, expected 0"
}

# A tap and a drag (from $1,$2 to $3,$4 in eight steps) in window $window, as a finger would make
# them: slow enough that the game sees the press, each move and the release in frames of their own.
tap() {
  xdotool mousemove --window "$window" "$1" "$2" mousedown 1
  sleep 0.15
  xdotool mouseup 1
}
drag() {
  xdotool mousemove --window "$window" "$1" "$2" mousedown 1
  sleep 0.2
  for s in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$window" $(($1 + ($3 - $1) * s / 8)) $(($2 + ($4 - $2) * s / 8))
    sleep 0.08
  done
  sleep 0.2
  xdotool mouseup 1
}

# --- The game's window, for the tests that play it (the journey, and the kills under Wine) ---
# The caller sets window; screenshots are written to folder $shots.

# Screenshot NAME.png of the window.
numbrook_shot() { import -window "$window" "$shots/$1.png" 2>/dev/null || fail "screenshot $1 failed"; }
# The colour of one window pixel in screenshot NAME, as rrggbb.
numbrook_pixel() { convert "$shots/$1.png" -format "%[hex:p{$2,$3}]" info:- | tail -c 6 | tr "A-F" "a-f"; }
# Palette 0: background, number colour and highlight.
NUMBROOK_BG=371536
NUMBROOK_NUMBER=b78c86
NUMBROOK_HIGHLIGHT=ffd4fa
# The score's panel at the top: the camera is on the game view.
numbrook_in_game_view() { numbrook_shot probe && [ "$(numbrook_pixel probe 160 8)" = "$NUMBROOK_NUMBER" ]; }
# A piece's colour at $2,$3 of screenshot $1.
numbrook_piece_at() {
  local c
  c=$(numbrook_pixel "$1" "$2" "$3")
  [ "$c" = "$NUMBROOK_NUMBER" ] || [ "$c" = "$NUMBROOK_HIGHLIGHT" ]
}

# Waits up to $1 tenths of a second for the command to succeed.
xvfb_wait_for() {
  local limit=$1
  shift
  for _ in $(seq "$limit"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The process that owns window $1, from its _NET_WM_PID; empty when the window names none. Under
# Wine it is the Windows program's own process, which a launcher may have started in turn.
xvfb_window_pid() {
  xprop -id "$1" _NET_WM_PID 2>/dev/null | awk -F' = ' '/_NET_WM_PID/ && $2 ~ /^[0-9]+$/ { print $2 }'
}

# The figures of one start of the program from its frame log (platform/FrameLog.hpp) and the
# wall-clock ms at which it was started: "first gap at main_gap main_at frames". first is the
# seconds to the first drawn frame; gap is the longest time between two frames' ends after it, at
# that many seconds after the start; main_gap and main_at the same from the main scene's first
# frame on (the engine notes each new scene; the second is the main scene, after the splash).
frame_figures() {
  awk -v launched="$2" '
    { sub(/\r$/, "") }  # Windows writes its lines with CR LF
    /^# epoch_ms/ { epoch = $3 }
    /^N .* scene$/ { if (++scenes == 2) main = $2 }
    /^F/ {
      end = $2 + $3 + $4 + $5 + $6 + $7
      if (n++ == 0) first = end
      else {
        if (end - last > gap) { gap = end - last; at = last }
        if (main && last >= main && end - last > main_gap) { main_gap = end - last; main_at = last }
      }
      last = end
    }
    function s(t) { return sprintf("%.1f", (epoch + t - launched) / 1000) }
    END {
      if (n == 0) { print "- - - - - 0"; exit }
      printf "%.2f %.0f %s %s %s %d\n", (epoch + first - launched) / 1000, gap, s(at),
        main ? sprintf("%.0f", main_gap) : "-", main ? s(main_at) : "-", n
    }' "$1"
}
