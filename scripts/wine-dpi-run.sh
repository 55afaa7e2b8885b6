#!/usr/bin/env bash
# Runs a Windows executable under Wine at another screen scaling:
#   scripts/wine-dpi-run.sh DPI program [args...]
# The scaling holds for a whole prefix, so each DPI gets a prefix of its own
# beside the usual one ("$WINEPREFIX-dpi144"), made once and reused.
set -eu
dpi="$1"
shift
. "$(dirname "$0")/lib.sh"
use_wine_prefix
export WINEPREFIX="$WINEPREFIX-dpi$dpi"
LOGPIXELS="$dpi" "$(dirname "$0")/wine-prefix.sh"
exec wine "$@"
