#!/usr/bin/env bash
# Runs a Windows executable under Wine in the project's own prefix, which is
# made once (the first start of a prefix takes seconds).
set -eu
. "$(dirname "$0")/lib.sh"
use_wine_prefix
make_wine_prefix
exec wine "$@"
