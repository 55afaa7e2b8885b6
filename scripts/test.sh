#!/usr/bin/env bash
# The one test command: installs what it needs, builds the Windows build and
# the native sanitizer build, runs every test (Windows tests under Wine, window
# tests under Xvfb), a short fuzz run of the pure parsers, and the release
# command end to end (scripts/release-test.sh).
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
# The suites that drive the real window or the executable's own windows and
# message boxes: the ui_* suites and the command line's.
window_tests='^(ui_.*|cli_test)$'
# Every other suite runs once: a test that fails has failed.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build/win --output-on-failure --timeout 600 \
  -E "$window_tests"
# Now and then a Wine process that shows a window fails to start at all (it
# ends within milliseconds, printing nothing): a window suite that fails runs
# once more, and each one that did is named below, so that no retry passes
# unseen.
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build/win --output-on-failure --timeout 600 \
  -R "$window_tests" --repeat until-pass:2 || status=$?
log=build/win/Testing/Temporary/LastTest.log
retried=$(awk '/^[0-9]+\/[0-9]+ Testing: / { runs[$3]++ } END { for (t in runs) if (runs[t] > 1) print t }' "$log" |
  sort)
if [ -n "$retried" ]; then
  echo "Window suites that failed once and ran again:"
  printf '  %s\n' $retried
  echo "Their tests that failed:"
  grep -o '^\[  FAILED  \] [^ ]*' "$log" | sort -u | sed 's/^\[  FAILED  \] /  /'
fi

# The release of the demo source, unsigned and signed, from a copy of the
# checkout in another folder: one more Release build of the executable, which
# must be byte for byte build/win's.
scripts/release-test.sh || status=1
exit "$status"
