#!/usr/bin/env bash
# The Windows build's test launcher:   wine-run.sh <wine> <program> [arguments...]
# A program that dies of an unhandled exception while another of its threads starts a thread can
# leave Wine with exit status 0. Wine reports every such death on standard error ("wine:
# Unhandled ..."), so a run that printed one fails whatever its status. (A death test whose child
# is meant to crash would trip this too: none is.)
set -uo pipefail
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
# Standard error goes through tee, standard output straight on.
{ "$@" 2>&1 1>&4 4>&- | tee "$errors" >&2; } 4>&1
status=${PIPESTATUS[0]}
if grep -q '^wine: Unhandled' "$errors"; then
  printf 'wine-run: %s died of an unhandled exception (exit status %s)\n' "$2" "$status" >&2
  exit 1
fi
exit "$status"
