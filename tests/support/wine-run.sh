#!/usr/bin/env bash
# The Windows build's test launcher:   wine-run.sh <wine> <program> [arguments...]
# A program that dies of an unhandled exception while another of its threads starts a thread can
# leave Wine with exit status 0. Wine reports every such death on standard error ("wine:
# Unhandled ..."), so a run that printed one fails whatever its status. (A death test whose child
# is meant to crash would trip this too: none is.)
#
# A run that passed with skipped cases says so in a line of its own, which marks the suite's
# test skipped in CTest (cmake/SuiteTestsList.cmake): a failure is never hidden behind a skip.
#
# The program writes into a file, copied out once it has ended. A Wine process that a test
# starts (the desktop's explorer.exe when it opens a window, services when it asks for devices)
# inherits the test's output and outlives it for as long as any other Wine program runs: on
# CTest's own pipe, CTest would wait for the whole run to end before it saw this test end.
set -uo pipefail
output=$(mktemp)
trap 'rm -f "$output"' EXIT
"$@" >"$output" 2>&1 </dev/null
status=$?
# A failure with nothing printed at all, not even the test framework's first line, is Wine not
# starting the program (seen once in a whole run, in 60 ms): it is started once more, and says so.
if [ "$status" != 0 ] && [ ! -s "$output" ]; then
  printf 'wine-run: %s ended with status %s before printing anything; starting it again\n' "$2" "$status" >&2
  "$@" >"$output" 2>&1 </dev/null
  status=$?
fi
cat "$output"
if grep -q '^wine: Unhandled' "$output"; then
  printf 'wine-run: %s died of an unhandled exception (exit status %s)\n' "$2" "$status" >&2
  exit 1
fi
skipped=$(grep -E '^\[  SKIPPED \] [^ ]+$' "$output")
if [ "$status" = 0 ] && [ -n "$skipped" ]; then
  printf 'wine-run: %s case(s) skipped: %s\n' "$(wc -l <<<"$skipped")" "$(sed 's/^\[  SKIPPED \] //' <<<"$skipped" | tr '\n' ' ')"
fi
exit "$status"
