#!/usr/bin/env bash
# Runs a Windows executable under Wine at another screen scaling:
#   scripts/wine-dpi-run.sh DPI program [args...]
# The scaling holds for a whole prefix, so each DPI gets a prefix of its own
# beside the usual one ("$WINEPREFIX-dpi144"), made once and reused.
set -eu
dpi="$1"
shift
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-d2r}-dpi$dpi"
export WINEDEBUG="${WINEDEBUG:--all}"
LOGPIXELS="$dpi" "$(dirname "$0")/wine-prefix.sh"
exec wine "$@"
