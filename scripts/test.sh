#!/usr/bin/env bash
# The one test command: installs what it needs, builds the Windows build and
# the native sanitizer build, runs every test (Windows tests under Wine, window
# tests under Xvfb) and a short fuzz run of the pure parsers.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
scripts/setup.sh
scripts/wine-prefix.sh

configure_native build/native
cmake --build build/native -j2
ctest --test-dir build/native --output-on-failure

FUZZ_SECONDS="${FUZZ_SECONDS:-30}" scripts/fuzz.sh

configure_windows build/win
cmake --build build/win -j2
# Now and then a Wine process fails to start at all (it ends within
# milliseconds, printing nothing); a failed test runs once more, so only a
# test that fails twice fails the run.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build/win --output-on-failure --timeout 600 \
  --repeat until-pass:2
