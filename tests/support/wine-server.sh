#!/usr/bin/env bash
# Run by CTest before the Windows build's tests (CTestCustom.cmake):   wine-server.sh <wine>
# One Wine server for the whole run, and Wine's own services started here with no handle on a
# test's output: otherwise each test starts and stops a server of its own, seconds a suite. This
# one ends 30 s after the last program. One already serving the prefix (scripts/windows/test.sh
# keeps one for its run, its services started) is used as it is.
wineserver -p30 2>/dev/null || exit 0
"$1" cmd /c exit </dev/null >/dev/null 2>&1
exit 0
