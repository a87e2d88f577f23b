#!/usr/bin/env bash
# The whole journey in a real window, driven as a player would with xdotool: splash, the three
# tutorial pages, the title, a new game, one piece dragged onto the board, a tap on the score to
# pause, and the window closed. The program then starts again and "resume" shows the same board;
# a second piece placed and the window closed in the middle of the game saves it too. Then a
# nearly full board ends the game, and retry starts a new one.
# Each stage's screenshot stays in the artefact folder: the first that holds still, or, given
# another run's screenshots, the first that matches the one of the same name there.
# Usage: xvfb_journey_test.sh NUMBROOK XCLOSE ARTEFACT_DIR
# Another host's build plays the same journey (scripts/windows/journey.sh: the Windows program
# under Wine) through the environment:
#   JOURNEY_LAUNCHER   a command the program is started under (split on spaces), e.g. "wine"
#   JOURNEY_SAVE       the program's save file, whose folder is emptied first; by default in the
#                      XDG data folder of a home in the artefact folder
#   JOURNEY_REFERENCE  a folder of another run's screenshots (the Linux build's): each stage waits
#                      for a frame that differs from the one of the same name there in at most
#                      JOURNEY_TOLERANCE pixels (default 120) by more than JOURNEY_FUZZ (default
#                      10%), the pieces' random numbers left out
#   JOURNEY_STAGE_SECONDS  how long a stage may take to show (default 20)
# It ends with the figures of each start of the program: the time to the first drawn frame, the
# longest gap between two frames, the peak resident memory.
set -u

game=$1
xclose=$2
artefacts=$(mkdir -p "$3" && cd "$3" && pwd)/journey
rm -rf "$artefacts"
mkdir -p "$artefacts/home/data"
export HOME="$artefacts/home" XDG_DATA_HOME="$artefacts/home/data"
read -r -a launcher <<<"${JOURNEY_LAUNCHER:-}"
save=${JOURNEY_SAVE:-$XDG_DATA_HOME/Brackenmoth/Main/Cindergrid%2Fsave.json}
rm -rf "$(dirname "$save")"
reference=${JOURNEY_REFERENCE:-}
fuzz=${JOURNEY_FUZZ:-10}
tolerance=${JOURNEY_TOLERANCE:-120}
stage_seconds=${JOURNEY_STAGE_SECONDS:-20}
log="$artefacts/numbrook.log"

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
shots=$artefacts
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  xvfb_stop
  wait 2>/dev/null
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -s "$log" ] && { echo "--- program output ---"; cat "$log"; }; exit 1; }
[ -z "$reference" ] || [ -f "$reference/3-title.png" ] || fail "no reference screenshots in $reference"

xvfb_start "$artefacts/xvfb.log"
# On a busy machine the server can name its display before it answers.
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

window=""
starts=0
launched=0
figures=()
launch() {
  starts=$((starts + 1))
  launched=$(date +%s%3N)
  NUMBROOK_FRAME_LOG="$artefacts/frames-$starts.log" "${launcher[@]}" "$game" >>"$log" 2>&1 &
  game_pid=$!
  xvfb_find_window "$game_pid" numbrook
  xvfb_await_viewable "$window" || fail "the window never became visible"
}
# Closes the window as a window manager would; the program must end with status 0. Its peak
# memory is read first, from the process that owns the window (under Wine not the launcher's).
close_game() {
  local owner hwm
  owner=$(xvfb_window_pid "$window")
  hwm=$(awk '/^VmHWM/ { printf "%.0f", $2 / 1024 }' "/proc/${owner:-$game_pid}/status" 2>/dev/null)
  xvfb_close_and_wait "$xclose" "$window" "$game_pid" numbrook
  game_pid=""
  figures+=("$starts $(frame_figures "$artefacts/frames-$starts.log" "$launched") ${hwm:--}")
}

pixel() { numbrook_pixel "$@"; }
piece_at() { numbrook_piece_at "$@"; }
in_game_view() { numbrook_in_game_view; }
wait_for() { xvfb_wait_for "$@"; }
saved_has() { [ -f "$save" ] && grep -q "$1" "$save"; }
BG=$NUMBROOK_BG
NUMBER=$NUMBROOK_NUMBER

# Parts of a stage left out of its screenshots' comparison: the digits of the pieces the game deals
# at random (the tray's two pieces, the one placed at column 2, row 2, and the one at columns 0
# and 1 of row 0, as boxes around each cell's centre that stay inside the piece); on the game-over panel the mascots' crying and the
# flashing text, which play for ever. The mascots' faces on the game view, which take turns
# between two frames, are left out only when waiting for the view to hold still.
box() { printf ' -draw "rectangle %d,%d %d,%d"' "$@"; }
digit_box() { box $(($1 - 15)) $(($2 - 19)) $(($1 + 15)) $(($2 + 19)); }
mask_tray="$(digit_box 76 466)$(digit_box 122 466)$(digit_box 245 445)$(digit_box 245 491)"
mask_board="$(digit_box 136 250)$(digit_box 136 296)"
mask_corner="$(digit_box 44 157)$(digit_box 90 157)"
mask_faces="$(box 20 70 102 137)$(box 218 70 300 137)"
mask_game_over="$mask_faces$(box 70 425 250 462)"
masked() { eval convert "\"$1\"" -fill '"#00ff00"' "$2" "\"$3\""; }

grab() { import -window "$window" "ppm:$1" 2>/dev/null; }
# Screenshot NAME of a stage ($2: the parts left out of the comparison, $3: those left out only
# when waiting for it to hold still): without a reference the first frame that holds still (the
# same in two grabs in a row, in more than one colour, and unlike stage $after when that is set);
# with one, the first that matches the reference's, kept with the difference.
after=""
stage() {
  local name=$1 masks=${2:-} moving=${3:-} a="$artefacts/grab-a.ppm" b="$artefacts/grab-b.ppm"
  local last="$artefacts/grab-last.ppm" differ best="" deadline=$((SECONDS + stage_seconds))
  if [ -z "$reference" ]; then
    rm -f "$last"
    while [ "$SECONDS" -lt "$deadline" ]; do
      if grab "$a" && masked "$a" "$masks$moving" "$b"; then
        if [ -f "$last" ] && cmp -s "$last" "$b" && [ "$(convert "$a" -format %k info:)" -gt 1 ] &&
           { [ -z "$after" ] || [ "$(compare -metric AE "$a" "$artefacts/$after.png" null: 2>&1)" != 0 ]; }; then
          convert "$a" "$artefacts/$name.png"
          rm -f "$a" "$b" "$last"
          return 0
        fi
        mv "$b" "$last"
      fi
      sleep 0.1
    done
    fail "stage $name never held still"
  fi
  local want="$artefacts/reference-$name.png"
  masked "$reference/$name.png" "$masks" "$want"
  while [ "$SECONDS" -lt "$deadline" ]; do
    if grab "$a" && masked "$a" "$masks" "$b"; then
      differ=$(compare -metric AE -fuzz "$fuzz%" "$b" "$want" "$artefacts/$name-diff.png" 2>&1 >/dev/null)
      if [[ "$differ" =~ ^[0-9]+$ ]] && { [ -z "$best" ] || [ "$differ" -lt "$best" ]; }; then
        best=$differ
        convert "$a" "$artefacts/$name.png"
        mv "$artefacts/$name-diff.png" "$artefacts/$name-best-diff.png"
        [ "$differ" -le "$tolerance" ] && break
      fi
    fi
    sleep 0.1
  done
  rm -f "$a" "$b" "$artefacts/$name-diff.png"
  [ -n "$best" ] && mv "$artefacts/$name-best-diff.png" "$artefacts/$name-diff.png"
  [ -n "$best" ] && [ "$best" -le "$tolerance" ] ||
    fail "stage $name never matched $reference/$name.png: at best ${best:-all} pixels differ by more than $fuzz% (at most $tolerance may); see $name.png and $name-diff.png in $artefacts"
  echo "stage $name: $best pixels differ from the reference by more than $fuzz%"
}

# The comparison must see a sprite out of place: the placed piece two pixels lower in the
# reference's own frame.
if [ -n "$reference" ]; then
  convert "$reference/5-placed.png" \( "$reference/5-placed.png" -crop 46x96+113+226 +repage \) \
    -geometry +113+228 -composite "$artefacts/misplaced.png"
  masked "$artefacts/misplaced.png" "$mask_tray$mask_board" "$artefacts/misplaced.png"
  masked "$reference/5-placed.png" "$mask_tray$mask_board" "$artefacts/reference-5-placed.png"
  differ=$(compare -metric AE -fuzz "$fuzz%" "$artefacts/misplaced.png" "$artefacts/reference-5-placed.png" null: 2>&1)
  [[ "$differ" =~ ^[0-9]+$ ]] && [ "$differ" -gt "$tolerance" ] ||
    fail "a piece two pixels out of place differs in only $differ pixels: the tolerance ($tolerance) lets it pass"
  rm -f "$artefacts/misplaced.png"
fi

launch
splash_shown() { numbrook_shot probe && [ "$(pixel probe 5 5)" = "$BG" ]; }
wait_for 100 splash_shown || fail "the splash does not show the palette's background"
stage 1-splash

# The first run opens on the tutorial once the splash is over: tap through its pages.
after=1-splash stage 2-tutorial
tutorial_done() { tap 160 300; sleep 0.7; saved_has '"hasSeenTutorial":true'; }
wait_for 60 tutorial_done || fail "the tutorial was never completed (no hasSeenTutorial in $save)"
stage 3-title

# New game: the camera swoops to the game view.
start_game() { tap 160 378; sleep 0.5; in_game_view; }
wait_for 40 start_game || fail "new game did not reach the game view"
stage 4-game "$mask_tray" "$mask_faces"
piece_at 4-game 230 470 || fail "no vertical piece in the tray"

# Drag the vertical tray piece onto the board, its top cell on column 2, row 2.
drag 245 445 137 250
stage 5-placed "$mask_tray$mask_board" "$mask_faces"
piece_at 5-placed 121 260 || fail "the dragged piece is not on the board"
piece_at 5-placed 230 470 || fail "no new piece in the tray after placing one"

# A tap on the score pauses: the title comes back and the game is saved.
tap 160 105
wait_for 100 saved_has '"pieces":\[{' || fail "pausing did not save the running game"
stage 6-paused

close_game
cp "$save" "$artefacts/save-after-close.json"

# Start again: the title offers resume, and resume shows the same board.
launch
resume() { tap 236 378; sleep 0.5; in_game_view; }
wait_for 80 resume || fail "resume did not reach the game view after the restart"
stage 7-resumed "$mask_tray$mask_board" "$mask_faces"
piece_at 7-resumed 121 260 || fail "the resumed board lost the placed piece"

# The window closed in the middle of a game: the horizontal tray piece placed on column 0, row 0,
# and once it rests there, the close must save it.
drag 76 466 44 157
stage 8-second-piece "$mask_tray$mask_board$mask_corner" "$mask_faces"
piece_at 8-second-piece 26 157 || fail "the horizontal piece is not on the board"
close_game
saved_has '"x":81[.0]*,"y":519[.0]*,"vert":false' || fail "closing the window did not save the piece placed last"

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
stage 9-full-board "" "$mask_faces"
drag 245 445 $(( (81 + 180 * 5 + 30) * 320 / 1242 )) $(( (519 + 180 * 4 + 30) * 568 / 2208 ))
game_over_shown() { numbrook_shot probe && [ "$(pixel probe 172 480)" = "$NUMBER" ] && [ "$(pixel probe 262 480)" = "$NUMBER" ]; }
wait_for 100 game_over_shown || fail "no game-over panel with its retry button"
stage 10-game-over "$mask_game_over"
tap 218 488
retried() { numbrook_shot probe && [ "$(pixel probe 121 260)" = "$BG" ]; }
wait_for 100 retried || fail "the board is not empty after retry"
stage 11-retry "$mask_tray" "$mask_faces"
piece_at 11-retry 230 470 || fail "no tray piece after retry"
[ "$(pixel 11-retry 121 260)" = "$BG" ] || fail "the board is not empty after retry"
dot=$(pixel 11-retry 44 157)
[ "$dot" != "$BG" ] || fail "the board's dots are not back after retry"
close_game
rm -f "$artefacts/probe.png"

for f in "${figures[@]}"; do
  read -r n first gap at main_gap main_at frames hwm <<<"$f"
  echo "start $n: first frame ${first} s after the start; longest gap between frames ${gap} ms (${at} s after the start), ${main_gap} ms after the splash (${main_at} s); $frames frames; peak memory ${hwm} MB"
done
touch "$artefacts/passed"
echo "PASS: splash, tutorial, title, new game, a piece placed, pause, close, resume, a piece saved by the close, game over and retry; screenshots in $artefacts"
