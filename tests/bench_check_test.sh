#!/usr/bin/env bash
# scripts/bench-check.sh against stand-in benchmarks: only one that ends with
# 0 and prints every expected key passes; a crash, silence or a lost key fails.
set -euo pipefail
check="$(dirname "$0")/../scripts/bench-check.sh"
export BENCH_RUNNER=/bin/sh
failures=0
expect() {
  local want="$1" name="$2" script="$3"
  local got=pass
  "$check" "list_backups_seconds ratio_to_cng_ceiling" -c "$script" >/dev/null 2>&1 || got=fail
  if [ "$got" = "$want" ]; then
    echo "ok   $name: $got"
  else
    echo "FAIL $name: $got, not $want"
    failures=$((failures + 1))
  fi
}
expect pass "every key, exit 0" 'echo list_backups_seconds=0.07; echo ratio_to_cng_ceiling=1.2 "(goal <= 1.0)"'
expect pass "a key after others on a line" 'echo backups=3 list_backups_seconds=0.07; echo x ratio_to_cng_ceiling=1.2'
expect fail "printed nothing" 'exit 0'
expect fail "a key missing" 'echo list_backups_seconds=0.07'
expect fail "a key with no value" 'echo list_backups_seconds=; echo ratio_to_cng_ceiling=1.2'
expect fail "a key only inside another" 'echo xlist_backups_seconds=0.07; echo ratio_to_cng_ceiling=1.2'
expect fail "crashed after printing every key" 'echo list_backups_seconds=0.07; echo ratio_to_cng_ceiling=1.2; exit 70'
expect fail "crashed printing nothing" 'exit 5'
[ "$failures" -eq 0 ]
