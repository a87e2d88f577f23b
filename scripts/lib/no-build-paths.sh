#!/usr/bin/env bash
# Fails when a built file holds the absolute path of the source tree or of a build folder, naming
# each string found: the same sources must give the same bytes wherever they are cloned and
# built, and the compilers are told to write those paths relative (cmake/TopLevelSettings.cmake).
# Usage: no-build-paths.sh <folder>[:<folder>...] <file>...
set -euo pipefail
IFS=: read -r -a folders <<<"$1"
shift
patterns=()
for f in "${folders[@]}"; do [ -z "$f" ] || patterns+=(-e "${f%/}/"); done
status=0
for file in "$@"; do
  [ -f "$file" ] || { echo "no-build-paths: $file is missing" >&2; status=1; continue; }
  found=$(strings -a -n 6 "$file" | grep -F "${patterns[@]}" | sort -u | head -n 10 || true)
  if [ -n "$found" ]; then
    echo "no-build-paths: $file holds the paths of the folders it was built from:" >&2
    printf '  %s\n' "$found" >&2
    status=1
  fi
done
exit $status
