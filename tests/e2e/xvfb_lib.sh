# Shared by the Xvfb tests: a private X server on a display it picks itself.
# The caller defines fail(); xvfb_start LOG sets xvfb_pid and exports DISPLAY, xvfb_stop undoes it.

xvfb_pid=""
xvfb_display_file=""

xvfb_start() {
  local log=$1
  # Xvfb writes the number of the free display it took to the given descriptor.
  xvfb_display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 640x800x24 -nolisten tcp 3>"$xvfb_display_file" 2>"$log" &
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
