#!/usr/bin/env bash
# Two ways the program cannot start:
# - it cannot open a window (no such video driver): it must print "Error : " and the reason on
#   standard output and exit with status 255;
# - its art is missing (a data folder whose manifest points every image at a missing file): it
#   must exit with status 1 and print the one fatal line on standard error, without the stack
#   trace a programming error gets.
set -u
game=$1
out=$(SDL_VIDEODRIVER=no-such-driver "$game" 2>/dev/null)
status=$?
echo "no video driver: status $status, output: $out"
[ "$status" -eq 255 ] || { echo "FAIL: exit status $status, expected 255"; exit 1; }
case "$out" in
  "Error : "?*) ;;
  *) echo "FAIL: standard output does not start with 'Error : ' and a reason"; exit 1 ;;
esac

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
bin=$(dirname "$game")
for entry in "$bin"/*/; do ln -s "$entry" "$data/$(basename "$entry")"; done
sed 's#"path": "\([^"]*\)", "type": "IMAGE"#"path": "missing/\1", "type": "IMAGE"#' "$bin/manifest" > "$data/manifest"
grep -q '"missing/' "$data/manifest" || { echo "FAIL: no image in the manifest to take away"; exit 1; }
err=$(SDL_VIDEODRIVER=dummy NUMBROOK_DATA_DIR="$data" timeout 50 "$game" 2>&1 >/dev/null)
status=$?
echo "missing art: status $status, standard error:"
echo "$err"
[ "$status" -eq 1 ] || { echo "FAIL: exit status $status, expected 1"; exit 1; }
grep -q '^Could not load the image asset "[^"]*"\.$' <<<"$err" ||
  { echo "FAIL: no 'Could not load the image asset' line"; exit 1; }
if grep -q '\[0x[0-9a-f]*\]' <<<"$err"; then
  echo "FAIL: a stack trace follows the fatal line"
  exit 1
fi
echo "PASS"
