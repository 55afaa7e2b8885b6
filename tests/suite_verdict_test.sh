#!/usr/bin/env bash
# scripts/suite-verdict.sh against ctest logs of each kind: only a process
# that printed nothing and ended at once counts as never started, so only it
# is ever run again.
set -euo pipefail
verdict="$(dirname "$0")/../scripts/suite-verdict.sh"
work=$(mktemp -d /tmp/suite-verdict.XXXXXX)
trap 'rm -rf "$work"' EXIT

# A log of one test with the given output, time and result line; with no
# time, a log in which no test ran.
log() {
  printf 'Start testing: Dec 18 06:50 UTC\n----------------------------------------------------------\n'
  if [ -z "$2" ]; then
    printf 'End testing: Dec 18 06:50 UTC\n'
    return
  fi
  printf '1/1 Testing: cli_test\n1/1 Test: cli_test\nCommand: "wine-run.sh" "cli_test.exe"\n'
  printf 'Directory: /build\n"cli_test" start time: Dec 18 06:50 UTC\nOutput:\n'
  printf -- '----------------------------------------------------------\n'
  printf '%b' "$1"
  printf '<end of output>\nTest time = %s sec\n----------------------------------------------------------\n' "$2"
  printf '%s\nEnd testing: Dec 18 06:51 UTC\n' "$3"
}

failures=0
expect() {
  local want="$1" name="$2"
  shift 2
  log "$@" >"$work/log"
  local got
  got=$("$verdict" "$work/log")
  if [ "$got" = "$want" ]; then
    echo "ok   $name: $got"
  else
    echo "FAIL $name: $got, not $want"
    failures=$((failures + 1))
  fi
}

gtest='Running main() from gtest_main.cc\n[==========] Running 3 tests from 1 test suite.\n[ RUN      ] CommandLine.Backups\n'
expect passed "a pass" "${gtest}[  PASSED  ] 3 tests.\n" "12.50" "Test Passed."
expect never-started "nothing printed, ended at once" "" "0.08" "Test Failed."
expect never-started "only blank lines" "\n\r\n" "0.30" "Test Failed."
expect failed "nothing printed, but only after a long time" "" "600.02" "Test Failed."
expect failed "a test that failed" "${gtest}./cli_test.cpp:12: Failure\n[  FAILED  ] CommandLine.Backups\n" "3.10" "Test Failed."
expect failed "output cut off without a marker" "$gtest" "1.20" "Test Failed."
expect crashed "Wine's page fault" "${gtest}wine: Unhandled page fault on read access to FFFFFFFFFFFFFFFF at address 0000000140001549 (thread 0120), starting debugger...\n" "2.00" "Test Failed."
expect crashed "the installer's crash line" "${gtest}오류: 처리되지 않은 예외로 프로그램을 끝냅니다 (unhandled exception: fault 0xC0000005 at 0x0000000140001549)\n" "2.00" "Test Failed."
expect crashed "a crash the moment it started" "wine: Unhandled exception 0xc0000409 in thread 24 at address 0x14000155\n" "0.05" "Test Failed."
expect crashed "an assertion" "${gtest}Assertion failed: p != nullptr, file x.cpp, line 3\n" "1.00" "Test Failed."
expect crashed "an uncaught C++ exception" "${gtest}terminate called after throwing an instance of 'std::runtime_error'\n" "1.00" "Test Failed."
expect failed "no log entry at all" "" "" ""
[ "$failures" -eq 0 ]
