#!/usr/bin/env bash
# Times ListBackups (under Wine, on every core) against sha256sum over the very
# same backup copies (natively, in this run) and prints the ratio; the goal is
# a ratio of 0.6 or less. BACKUPS sets the number of backups (default 200),
# BUILD_DIR the Windows build folder (default build/bench, a Release build).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build="${BUILD_DIR:-build/bench}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target list_backups_bench -j2 >/dev/null

work=$(mktemp -d /tmp/list-backups-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
winpath() { echo "Z:$1" | tr / '\\'; }

out=$(scripts/wine-run.sh "$build/list_backups_bench.exe" "$(winpath "$work")" \
  "$(winpath "$root/samples/demo-source")" "${BACKUPS:-200}" 3)
echo "$out"
ours=$(echo "$out" | sed -n 's/^list_backups_seconds=//p')

files=$(find "$work/installer/backups" -path '*/files/*' -type f | wc -l)
bytes=$(find "$work/installer/backups" -path '*/files/*' -type f -printf '%s\n' | awk '{s+=$1} END {print s}')
best=""
for run in 0 1 2 3; do
  start=$(date +%s.%N)
  find "$work/installer/backups" -path '*/files/*' -type f -print0 | xargs -0 sha256sum >/dev/null
  end=$(date +%s.%N)
  # The first run only warms the cache, as on the other side.
  if [ "$run" -gt 0 ]; then
    best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; print b }')
  fi
done
printf 'sha256sum_seconds=%.4f (%s files, %s bytes)\n' "$best" "$files" "$bytes"
awk -v a="$ours" -v b="$best" 'BEGIN { printf "ratio=%.3f (goal <= 0.6)\n", a / b }'
