#!/usr/bin/env bash
# The one test command: installs what it needs, builds the Windows build and
# the native sanitizer build, runs every test (Windows tests under Wine, window
# tests under Xvfb) and a short fuzz run of the pure parsers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/wine-prefix.sh

cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build build/native -j2
ctest --test-dir build/native --output-on-failure

FUZZ_SECONDS="${FUZZ_SECONDS:-30}" scripts/fuzz.sh

cmake -S . -B build/win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
cmake --build build/win -j2
# One Wine server for the whole run, inside the same X display as the tests:
# the tests start hundreds of Wine processes one after another, and a server
# left to shut down between two of them can fail the next one's start.
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-d2r}"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  wineserver -p
  status=0
  ctest --test-dir build/win --output-on-failure --timeout 600 || status=$?
  wineserver -k || true
  exit $status
'
