#!/usr/bin/env bash
# The Windows game under Wine killed while it saves (`make test-windows-kills`, and the end of
# scripts/windows/journey.sh): each time the game is started on a saved board, resumed to show
# it, paused, and a tap on the title's music button makes it save the whole store again; the
# moment the save's temporary file appears, and a random 0 to 3 ms later, the game's Wine
# process gets SIGKILL. Every restart must find the save whole (it parses, it holds the board and
# the music setting from before the tap or after it, nothing was set aside as damaged) and must
# resume the board. Screenshots of the last restart in <tree>/test-output/kills/.
#   KILLS      how many kills (default 5)
#   KILL_SEED  repeats a run's random moments (default: from the clock; printed)
#   TREE, BUILD as for scripts/windows/journey.sh
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
TREE=$(cd "${TREE:-$root/build-windows}" && pwd)
BUILD=$(cd "${BUILD:-$root/build}" && pwd)
KILLS=${KILLS:-5}
seed=${KILL_SEED:-$(($(date +%s) % 100000))}
RANDOM=$seed
game="$TREE/bin/numbrook.exe"
xclose="$BUILD/bin/xclose"
shots="$TREE/test-output/kills"
rm -rf "$shots"
mkdir -p "$shots"
log="$shots/numbrook.log"

# shellcheck source=scripts/windows/wine-env.sh
source "$root/scripts/windows/wine-env.sh"
wine_env "$TREE"
# %APPDATA%\Brackenmoth\Main\ in the prefix's profile; the capital letter is escaped there.
folder="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Brackenmoth/Main"
save="$folder/%43indergrid%2Fsave.json"
# Each write's temporary file is <save>.tmp-<process>-<random>-<n>: this is what they start with.
temporary="$save.tmp-"
# Debian's own: a version manager's wrapper can take a second to start, and the watcher must be
# quick.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

source "$root/tests/e2e/xvfb_lib.sh"
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null
  xvfb_stop
  wait 2>/dev/null
}
trap cleanup EXIT
fail() {
  echo "FAIL: kills while saving (seed $seed): $*"
  [ -s "$log" ] && { echo "--- program output ---"; tail -n 40 "$log"; }
  exit 1
}

# A board of one vertical piece at column 2, row 2, as the journey leaves it.
board='[{"x":441,"y":879,"vert":true,"first":3,"second":4}]'
rm -rf "$folder"
mkdir -p "$folder"
printf '{"hasSeenTutorial":true,"pieces":%s,"savedScore":0,"numberList":[2,3,4,5,6,7,8],"currentVPiece":{"first":6,"second":7},"currentHPiece":{"first":8,"second":2},"hasFlip":false,"flipCountdown":5,"musicIsMuted":false}' \
  "$board" >"$save"

# Reads the save as a restart finds it and prints its music setting; false, with the reason on
# standard error, unless it parses, holds the board, and its music setting is one of $@.
read_save() {
  "$python" - "$save" "$board" "$@" <<'EOF'
import json, sys
path, board, allowed = sys.argv[1], json.loads(sys.argv[2]), sys.argv[3:]
try:
    with open(path, encoding="utf-8") as f:
        store = json.load(f)
except (OSError, ValueError) as e:
    sys.exit(f"cannot read the save: {e}")
problems = []
if store.get("hasSeenTutorial") is not True:
    problems.append("hasSeenTutorial is gone")
if store.get("pieces") != board:
    problems.append(f"the board is {store.get('pieces')!r}")
music = json.dumps(store.get("musicIsMuted", False))
if music not in allowed:
    problems.append(f"musicIsMuted is {music}, neither the old nor the new setting ({' or '.join(allowed)})")
if problems:
    sys.exit("; ".join(problems))
print(music)
EOF
}

xvfb_start "$shots/xvfb.log"
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# Makes file $3 once it watches, waits up to 3 s for the save's temporary file, then $2 tenths of
# a millisecond more, and kills process $1: prints whether the temporary file was still there;
# status 3 when no save was seen beginning. Python polls every 0.1 ms; under Wine a save keeps its
# temporary file a few milliseconds, the time its bytes take to reach the disk.
kill_during_save() {
  "$python" - "$temporary" "$@" <<'EOF'
import os, signal, sys, time
prefix, pid, delay, ready = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]) / 10000, sys.argv[4]
folder, start = os.path.split(prefix)
def temporary():
    return next((n for n in os.listdir(folder) if n.startswith(start)), None)
open(ready, "w").close()
deadline = time.monotonic() + 3
name = temporary()
while not name:
    if time.monotonic() > deadline:
        sys.exit(3)
    time.sleep(0.0001)
    name = temporary()
seen = time.monotonic()
while time.monotonic() < seen + delay:
    pass
os.kill(pid, signal.SIGKILL)
print("yes" if os.path.exists(os.path.join(folder, name)) else "no")
EOF
}

window=""
launch() {
  local previous=$window
  # The killed process's window must be gone before its successor's is looked for.
  [ -z "$previous" ] || xvfb_wait_for 100 eval "! xwininfo -id $previous >/dev/null 2>&1" ||
    fail "the killed game's window is still there"
  SDL_AUDIODRIVER=dummy wine "$game" >>"$log" 2>&1 &
  game_pid=$!
  xvfb_find_window "$game_pid" numbrook
  xvfb_await_viewable "$window" || fail "the window never became visible"
}
title_offers_resume() { numbrook_shot probe && [ "$(numbrook_pixel probe 236 378)" = "$NUMBROOK_NUMBER" ]; }
resume() { tap 236 378; sleep 0.5; numbrook_in_game_view; }
# The title, and its camera at rest: the top is the background, the resume button in its place.
on_title() {
  numbrook_shot probe &&
    [ "$(convert "$shots/probe.png" -format '%[hex:p{160,8}] %[hex:p{236,378}]' info: |
      awk '{ print tolower(substr($1, length($1) - 5) " " substr($2, length($2) - 5)) }')" = \
      "$NUMBROOK_BG $NUMBROOK_NUMBER" ]
}
# Started again, the game offers to resume and shows the board.
resume_board() {
  launch
  xvfb_wait_for 300 title_offers_resume || fail "no resume button on the title after kill $kill"
  xvfb_wait_for 100 resume || fail "resume did not reach the game view after kill $kill"
  xvfb_wait_for 50 eval 'numbrook_shot resumed && numbrook_piece_at resumed 121 260' ||
    fail "the resumed board lost its piece after kill $kill"
}

music=false
kill=0
mid_save=0
started=$SECONDS
for kill in $(seq "$KILLS"); do
  resume_board
  # Back to the title, where the music button is.
  tap 160 105
  xvfb_wait_for 100 on_title || fail "pausing did not bring the title back"
  rm -f "$temporary"*
  owner=$(xvfb_window_pid "$window")
  owner=${owner:-$game_pid}
  delay=$((RANDOM % 31))
  # Each tap saves once. A save not seen (too quick, or the tap came before the title took taps)
  # is read back, and the next tap saves again.
  killed=no
  for _ in 1 2 3 4 5; do
    rm -f "$shots/watching"
    kill_during_save "$owner" "$delay" "$shots/watching" >"$shots/kill.out" &
    watcher=$!
    xvfb_wait_for 300 test -e "$shots/watching" || fail "the watcher did not start"
    tap 63 437
    wait "$watcher" && { killed=yes; break; }
    music=$(read_save true false) || fail "the save is not whole after a tap on the music button"
  done
  [ "$killed" = yes ] || fail "no save was seen beginning after 5 taps on the music button"
  wait "$game_pid" 2>/dev/null
  game_pid=""
  still=$(cat "$shots/kill.out")
  [ "$still" = yes ] && mid_save=$((mid_save + 1))
  cp "$save" "$shots/save-$kill.json" 2>/dev/null
  new=$([ "$music" = true ] && echo false || echo true)
  music=$(read_save "$music" "$new") || fail "the save is not whole after kill $kill (kept as $shots/save-$kill.json)"
  ! compgen -G "$folder/*.corrupt-*" >/dev/null || fail "a save was set aside as damaged after kill $kill"
  echo "kill $kill: $((delay / 10)).$((delay % 10)) ms after the save began (its temporary file still there: $still); the save holds music muted: $music"
done
resume_board
xvfb_close_and_wait "$xclose" "$window" "$game_pid" numbrook
game_pid=""
grep -a "Store " "$log" && fail "the game reported a damaged store"
rm -f "$shots/probe.png"
echo "PASS: $KILLS kills of the game under Wine while it saved (seed $seed; $mid_save with the save's temporary file still there): every restart found a whole save and resumed it ($((SECONDS - started)) s)"
