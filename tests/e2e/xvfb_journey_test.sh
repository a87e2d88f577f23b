#!/usr/bin/env bash
# The whole journey in a real window, driven as a player would with xdotool: splash, the three
# tutorial pages, the title, a new game, one piece dragged onto the board, a tap on the score to
# pause, and the window closed. The program then starts again and "resume" shows the same board.
# Each stage's screenshot stays in the artefact folder.
# Usage: xvfb_journey_test.sh NUMBROOK XCLOSE ARTEFACT_DIR
set -u

game=$1
xclose=$2
artefacts=$(mkdir -p "$3" && cd "$3" && pwd)/journey
rm -rf "$artefacts"
mkdir -p "$artefacts/home/data"
export HOME="$artefacts/home" XDG_DATA_HOME="$artefacts/home/data"
save="$XDG_DATA_HOME/Brackenmoth/Main/Cindergrid%2Fsave.json"
log="$artefacts/numbrook.log"

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  xvfb_stop
  wait 2>/dev/null
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$log" ] && { echo "--- program output ---"; cat "$log"; }; exit 1; }

xvfb_start "$artefacts/xvfb.log"
# On a busy machine the server can name its display before it answers.
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

window=""
launch() {
  "$game" >>"$log" 2>&1 &
  game_pid=$!
  xvfb_find_window "$game_pid" numbrook
  xvfb_await_viewable "$window" || fail "the window never became visible"
}

shot() { import -window "$window" "$artefacts/$1.png" || fail "screenshot $1 failed"; }
# The colour of one window pixel in the last screenshot NAME, as rrggbb.
pixel() { convert "$artefacts/$1.png" -format "%[hex:p{$2,$3}]" info:- | tail -c 6 | tr "A-F" "a-f"; }
# Waits up to $1 tenths of a second for the command to succeed.
wait_for() {
  local limit=$1
  shift
  for _ in $(seq "$limit"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
# Palette 0: background, number colour and highlight.
BG=371536
NUMBER=b78c86
HIGHLIGHT=ffd4fa
in_game_view() { shot probe && [ "$(pixel probe 160 8)" = "$NUMBER" ]; }
piece_at() { local c; c=$(pixel "$1" "$2" "$3"); [ "$c" = "$NUMBER" ] || [ "$c" = "$HIGHLIGHT" ]; }
saved_has() { [ -f "$save" ] && grep -q "$1" "$save"; }

launch
splash_shown() { shot 1-splash && [ "$(pixel 1-splash 5 5)" = "$BG" ]; }
wait_for 100 splash_shown || fail "the splash does not show the palette's background"

# The first run opens on the tutorial once the splash is over: tap through its pages.
tutorial_done() { tap 160 300; sleep 0.7; saved_has '"hasSeenTutorial":true'; }
wait_for 60 tutorial_done || fail "the tutorial was never completed (no hasSeenTutorial in $save)"
shot 2-tutorial-done
sleep 3
shot 3-title

# New game: the camera swoops to the game view.
start_game() { tap 160 378; sleep 0.5; in_game_view; }
wait_for 40 start_game || fail "new game did not reach the game view"
sleep 2.5
shot 4-game
piece_at 4-game 230 470 || fail "no vertical piece in the tray"

# Drag the vertical tray piece onto the board, its top cell on column 2, row 2.
drag 245 445 137 250
sleep 1
shot 5-placed
piece_at 5-placed 121 260 || fail "the dragged piece is not on the board"
piece_at 5-placed 230 470 || fail "no new piece in the tray after placing one"

# A tap on the score pauses: the title comes back and the game is saved.
tap 160 105
wait_for 100 saved_has '"pieces":\[{' || fail "pausing did not save the running game"
sleep 2
shot 6-paused

xvfb_close_and_wait "$xclose" "$window" "$game_pid" numbrook
game_pid=""
cp "$save" "$artefacts/save-after-close.json"

# Start again: the title offers resume, and resume shows the same board.
launch
sleep 1
resume() { tap 236 378; sleep 0.5; in_game_view; }
wait_for 80 resume || fail "resume did not reach the game view after the restart"
sleep 2.5
shot 7-resumed
piece_at 7-resumed 121 260 || fail "the resumed board lost the placed piece"
"$xclose" "$window"
wait "$game_pid"
game_pid=""

# Game over and retry: a saved board of fives (which never match) with one vertical hole in the
# last column; filling it leaves nothing to clear and no room, and retry brings the tray and the
# dots back on an empty board.
pieces=""
add_piece() { pieces="$pieces${pieces:+,}{\"x\":$((81 + 180 * $1)),\"y\":$((519 + 180 * $2)),\"vert\":$3,\"first\":5,\"second\":5}"; }
for row in 0 1 2 3; do for col in 0 2 4; do add_piece "$col" "$row" false; done; done
for row in 4 5; do for col in 0 2; do add_piece "$col" "$row" false; done; done
add_piece 4 4 true
printf '{"hasSeenTutorial":true,"pieces":[%s],"savedScore":0,"numberList":[5,5,5,5,5,5],"currentVPiece":{"first":5,"second":5},"currentHPiece":{"first":5,"second":5},"hasFlip":false,"flipCountdown":5}' \
  "$pieces" >"$save"
launch
wait_for 80 resume || fail "resume of the nearly full board did not reach the game view"
sleep 2.5
drag 245 445 $(( (81 + 180 * 5 + 30) * 320 / 1242 )) $(( (519 + 180 * 4 + 30) * 568 / 2208 ))
sleep 2
shot 8-game-over
[ "$(pixel 8-game-over 172 480)" = "$NUMBER" ] && [ "$(pixel 8-game-over 262 480)" = "$NUMBER" ] || fail "no game-over panel with its retry button"
tap 218 488
sleep 2.5
shot 9-retry
piece_at 9-retry 230 470 || fail "no tray piece after retry"
[ "$(pixel 9-retry 121 260)" = "$BG" ] || fail "the board is not empty after retry"
dot=$(pixel 9-retry 44 157)
[ "$dot" != "$BG" ] || fail "the board's dots are not back after retry"
"$xclose" "$window"
wait "$game_pid"
game_pid=""
echo "PASS: splash, tutorial, title, new game, a piece placed, pause, close, resume, game over and retry; screenshots in $artefacts"
