#!/usr/bin/env bash
# Runs one benchmark under Wine and fails unless it ended with 0 and printed
# every expected key ("key=value", at a line's start or after a space):
#   scripts/bench-check.sh "key1 key2 ..." program [args...]
# The benchmark's output is printed as it came. A benchmark that crashed,
# printed nothing or lost a measurement fails here, instead of leaving a
# ratio of nothing to be printed as a result. BENCH_RUNNER runs the program
# (default scripts/wine-run.sh).
set -uo pipefail
keys="$1"
shift
runner="${BENCH_RUNNER:-$(dirname "$0")/wine-run.sh}"
out=$("$runner" "$@")
code=$?
[ -n "$out" ] && printf '%s\n' "$out"
name=$(basename -- "$1")
if [ "$code" -ne 0 ]; then
  echo "$name ended with exit code $code" >&2
  exit 1
fi
if [ -z "$out" ]; then
  echo "$name printed nothing" >&2
  exit 1
fi
missing=""
for key in $keys; do
  printf '%s\n' "$out" | grep -Eq "(^|[[:space:]])${key}=[^[:space:]]" || missing="$missing $key"
done
if [ -n "$missing" ]; then
  echo "$name printed no value for:$missing" >&2
  exit 1
fi
