#!/bin/sh
# A compiler launcher that checks a source without compiling it: the compile command as given,
# with -fsyntax-only, then an empty object file where the build expects one, so that the next
# build checks only what changed.
out=
prev=
for arg in "$@"; do
  [ "$prev" = "-o" ] && out=$arg
  prev=$arg
done
"$@" -fsyntax-only && : >"$out"
