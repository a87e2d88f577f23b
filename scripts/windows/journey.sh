#!/usr/bin/env bash
# The Windows game played under Wine in a real window under Xvfb (`make test-windows-game`): the
# Linux build's journey (tests/e2e/xvfb_journey_test.sh) played by numbrook.exe, each stage's
# screenshot matched against the Linux build's at the same stage, then KILLS kills of the game
# while it saves (scripts/windows/kills.sh). Screenshots in <tree>/test-output/. Ends with one
# PASS or FAIL line.
#   TREE   the Windows build folder (default build-windows/), with bin/numbrook.exe
#   BUILD  the Linux build folder (default build/), with bin/numbrook and bin/xclose: the
#          reference frames are its last journey's (tests/e2e/artefacts/journey, from ctest) when
#          that passed with the program and the script as they are, else its journey is played first
#   KILLS  kills while saving (default 5; 0: none)
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
TREE=$(cd "${TREE:-$root/build-windows}" && pwd)
BUILD=$(cd "${BUILD:-$root/build}" && pwd)
KILLS=${KILLS:-5}
journey="$root/tests/e2e/xvfb_journey_test.sh"
out="$TREE/test-output"
started=$SECONDS

result() {
  echo "$1: the Windows game under Wine: $2 ($((SECONDS - started)) s; screenshots in $out)"
  [ "$1" = PASS ]
  exit
}
for f in "$TREE/bin/numbrook.exe" "$BUILD/bin/numbrook" "$BUILD/bin/xclose"; do
  [ -x "$f" ] || [ -f "$f" ] || result FAIL "$f is missing (make windows, and numbrook and xclose in $BUILD)"
done
mkdir -p "$out"
# shellcheck source=scripts/windows/wine-env.sh
source "$root/scripts/windows/wine-env.sh"
wine_env "$TREE"

# The Linux frames.
reference="$BUILD/tests/e2e/artefacts/journey"
if [ ! -f "$reference/passed" ] || [ "$BUILD/bin/numbrook" -nt "$reference/passed" ] ||
   [ "$journey" -nt "$reference/passed" ] || [ "$root/tests/e2e/xvfb_lib.sh" -nt "$reference/passed" ]; then
  echo "windows: the Linux build's journey, for its frames"
  SDL_AUDIODRIVER=dummy bash "$journey" "$BUILD/bin/numbrook" "$BUILD/bin/xclose" "$out/linux" ||
    result FAIL "the Linux build's journey failed: no frames to compare with"
  reference="$out/linux/journey"
fi

echo "windows: the journey under Wine, against $reference"
# The game's saves: %APPDATA%\Brackenmoth\Main\ in the prefix's profile, where a case-blind file
# system has its capital letters escaped.
profile="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}"
[ -d "$profile" ] || result FAIL "no profile $profile in the Wine prefix"
SDL_AUDIODRIVER=dummy JOURNEY_LAUNCHER=wine \
  JOURNEY_SAVE="$profile/AppData/Roaming/Brackenmoth/Main/%43indergrid%2Fsave.json" \
  JOURNEY_REFERENCE="$reference" JOURNEY_STAGE_SECONDS=30 \
  bash "$journey" "$TREE/bin/numbrook.exe" "$BUILD/bin/xclose" "$out" || result FAIL "the journey failed"

if [ "$KILLS" -gt 0 ]; then
  KILLS=$KILLS TREE=$TREE BUILD=$BUILD bash "$root/scripts/windows/kills.sh" ||
    result FAIL "a save did not survive a kill"
fi
result PASS "the journey matched the Linux frames$([ "$KILLS" -gt 0 ] && echo ", and $KILLS kills while saving left whole saves")"
