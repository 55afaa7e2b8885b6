#!/usr/bin/env bash
# Runs a Windows executable under Wine in the project's own prefix, which is
# made once (the first start of a prefix takes seconds).
set -eu
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-d2r}"
export WINEDEBUG="${WINEDEBUG:--all}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || true
fi
exec wine "$@"
