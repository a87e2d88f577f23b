#!/usr/bin/env bash
# Sourced: a Wine prefix of the build's own, made once, for the tests and checks that run the
# Windows build under Wine.   wine_env <build folder>

# No prompt to install Mono or Gecko: nothing here needs them. No menu builder: it would copy
# every Start-menu entry a prefix gets (Wine's own at its making, an installer's shortcuts) into
# the user's desktop menus and icons, outside the prefix, and leave them there.
WINE_TEST_DLL_OVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

wine_env() {
  if ! command -v wine >/dev/null || ! command -v Xvfb >/dev/null; then
    bash "$(dirname "${BASH_SOURCE[0]}")/../install-deps.sh" wine wine64 >&2
  fi
  export WINEPREFIX=${WINEPREFIX:-$1/wine}
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+${WINEDLLOVERRIDES};}${WINE_TEST_DLL_OVERRIDES}"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    printf 'windows: making the Wine prefix %s\n' "$WINEPREFIX" >&2
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
}
