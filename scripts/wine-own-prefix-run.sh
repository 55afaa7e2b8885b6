#!/usr/bin/env bash
# Runs a Windows executable under Wine in a prefix of its own beside the
# usual one ("$WINEPREFIX-NAME"), made once and reused:
#   scripts/wine-own-prefix-run.sh NAME program [args...]
# Named objects such as the program-wide lock belong to a prefix's Wine
# server, so tests that each start the installer many times run side by side
# this way without meeting at the lock.
set -eu
name="$1"
shift
. "$(dirname "$0")/lib.sh"
use_wine_prefix
export WINEPREFIX="$WINEPREFIX-$name"
"$(dirname "$0")/wine-prefix.sh"
exec wine "$@"
