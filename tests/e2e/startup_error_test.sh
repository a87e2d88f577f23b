#!/usr/bin/env bash
# The program cannot open a window (no such video driver): it must print "Error : " and the
# reason on standard output and exit with status 255.
set -u
game=$1
out=$(SDL_VIDEODRIVER=no-such-driver "$game" 2>/dev/null)
status=$?
echo "status $status, output: $out"
[ "$status" -eq 255 ] || { echo "FAIL: exit status $status, expected 255"; exit 1; }
case "$out" in
  "Error : "?*) echo "PASS" ;;
  *) echo "FAIL: standard output does not start with 'Error : ' and a reason"; exit 1 ;;
esac
