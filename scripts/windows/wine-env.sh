#!/usr/bin/env bash
# Sourced: a Wine prefix of the build's own, made once, for the tests and checks that run the
# Windows build under Wine.   wine_env <build folder>
wine_env() {
  if ! command -v wine >/dev/null || ! command -v Xvfb >/dev/null; then
    bash "$(dirname "${BASH_SOURCE[0]}")/../install-deps.sh" wine wine64 >&2
  fi
  export WINEPREFIX=${WINEPREFIX:-$1/wine}
  export WINEDEBUG=${WINEDEBUG:--all}
  # No prompt to install Mono or Gecko: nothing here needs them.
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    printf 'windows: making the Wine prefix %s\n' "$WINEPREFIX" >&2
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
}
