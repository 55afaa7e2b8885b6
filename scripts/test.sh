#!/usr/bin/env bash
# The one test command: installs what it needs, builds the Windows build and
# the native sanitizer build, runs every test (Windows tests under Wine, window
# tests under Xvfb), a short fuzz run of the pure parsers, and the release
# command end to end (scripts/release-test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
scripts/setup.sh
# The builds and the suites that show no window use every core; the window
# suites share one program-wide lock per Wine prefix and run one by one.
jobs=$(nproc)
scripts/wine-prefix.sh

configure_native build/native
cmake --build build/native -j"$jobs"
ctest --test-dir build/native --output-on-failure -j"$jobs"

FUZZ_SECONDS="${FUZZ_SECONDS:-30}" scripts/fuzz.sh

configure_windows build/win
cmake --build build/win -j"$jobs"
# The suites that drive the real window or the executable's own windows and
# message boxes: the ui_* suites and the command line's.
window_tests='^(ui_.*|cli_test)$'
# Every other suite runs once: a test that fails has failed. Nothing in ctest
# is ever repeated.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build/win --output-on-failure --timeout 600 \
  -j"$jobs" -E "$window_tests"
# Now and then a Wine process that shows a window fails to start at all: it
# ends within its first seconds having printed nothing. Each window suite runs
# on its own, and only when its log shows exactly that (scripts/suite-verdict.sh)
# does it run once more; a suite whose output names an unhandled exception, a
# page fault or an assertion, or that failed in any other way, has failed and
# never runs again. Every suite that ran again is named below, so that no
# retry passes unseen.
status=0
logs=build/win/Testing/window-suites
rm -rf "$logs"
mkdir -p "$logs"
retried=()
failed=()
for suite in $(ctest --test-dir build/win -N -R "$window_tests" | sed -n 's/^ *Test *#[0-9]*: *//p'); do
  for attempt in 1 2; do
    verdict=passed
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build/win --output-on-failure --timeout 600 \
      -R "^${suite}\$" || verdict=failed
    cp build/win/Testing/Temporary/LastTest.log "$logs/$suite-$attempt.log"
    if [ "$verdict" = failed ]; then
      verdict=$(scripts/suite-verdict.sh "$logs/$suite-$attempt.log")
      # ctest said it failed: whatever its log says, it did not pass.
      [ "$verdict" = passed ] && verdict=failed
    fi
    if [ "$verdict" = never-started ] && [ "$attempt" = 1 ]; then
      retried+=("$suite")
      continue
    fi
    break
  done
  if [ "$verdict" != passed ]; then
    failed+=("$suite ($verdict)")
    status=1
  fi
done
if [ "${#retried[@]}" -gt 0 ]; then
  echo "Window suites whose process never started and that ran again:"
  for suite in "${retried[@]}"; do
    if [ -f "$logs/$suite-2.log" ] && grep -q '^Test Passed\.$' "$logs/$suite-2.log"; then
      echo "  $suite: passed the second time"
    else
      echo "  $suite: failed the second time"
    fi
  done
fi
if [ "${#failed[@]}" -gt 0 ]; then
  echo "Window suites that failed (logs in $logs):"
  printf '  %s\n' "${failed[@]}"
  echo "Their tests that failed:"
  cat "$logs"/*.log | grep -o '^\[  FAILED  \] [^ ]*' | sort -u | sed 's/^\[  FAILED  \] /  /' || true
fi

# The release of the demo source, unsigned and signed, from a copy of the
# checkout in another folder: one more Release build of the executable, which
# must be byte for byte build/win's.
scripts/release-test.sh || status=1
exit "$status"
