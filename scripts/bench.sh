#!/usr/bin/env bash
# The full-size benchmarks (ctest runs each once in a small size, checking no time).
# 1. ListBackups (under Wine, on every core) against the ceiling of its hash
#    (one thread hashing the same copies through CNG, divided by the number of
#    threads; goal <= 1.0) and against sha256sum over the very same backup
#    copies (natively, in this run; goal <= 0.6). BACKUPS sets the number of
#    backups (default 200).
# 2. performInstall and performRestore of the demo install source into a
#    target holding another mod's files, against copying every file they
#    write twice with a flush each (goal <= 3). INSTALL_REPEATS sets the
#    repeats (default 5).
# 3. A dry run of an install with every option on into a target whose HUD
#    panel and pause layouts are grown to DRY_RUN_MIB each (default 60), at
#    that size and at half of it (goal: full / half <= 2.5, nothing grows
#    faster than its input).
# 4. The commands that read the backups (status, report, restore, clean-backups
#    dry run) at BACKUP_COUNTS backups (default 0,10,200), and the import of
#    the largest count's backups, first and repeated, with the bytes each
#    hashed (goals: status 1.5x, report 2x, restore 1.2x, import 2x its
#    copy-and-hash floor).
# 5. The install with its sprites grown to 2 MiB, with its hash passes
#    counted (goal <= 2 per written byte; own work <= 3x the copy floor).
# Sections 1, 4 and 5 run twice, side by side: on every core and on two
#    (taskset -c 0,1).
# BUILD_DIR is the Windows build folder (default build/bench, a Release build).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/lib.sh

# What each benchmark must print (its small run in ctest, CMakeLists.txt,
# checks the same keys).
LIST_BACKUPS_KEYS="list_backups_seconds ratio_to_cng_ceiling ratio_to_cng_parallel peak_working_set_mib"
INSTALL_KEYS="install_ratio restore_ratio peak_working_set_mib"
DRY_RUN_KEYS="ratio_full_to_half peak_working_set_mib"

build="${BUILD_DIR:-build/bench}"
ensure_windows_build "$build"
cmake --build "$build" --target list_backups_bench install_bench dry_run_bench backup_commands_bench -j"$(nproc)" >/dev/null

work=$(mktemp -d /tmp/list-backups-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Each benchmark runs through scripts/bench-check.sh: one that crashes, prints
# nothing or loses a key stops this script with a failure.
echo "== ListBackups"
# The benchmark takes the source's data folder: a backup holds only the paths
# an install manages, relative to that folder.
out=$(scripts/bench-check.sh "$LIST_BACKUPS_KEYS" "$build/list_backups_bench.exe" "$(wine_path "$work")" \
  "$(wine_path "$root/samples/demo-source/data")" "${BACKUPS:-200}" 3)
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
awk -v a="$ours" -v b="$best" 'BEGIN {
  if (a <= 0 || b <= 0) { print "no ratio to sha256sum: a time of nothing" > "/dev/stderr"; exit 1 }
  printf "ratio_to_sha256sum=%.3f (goal <= 0.6)\n", a / b }'
rm -rf "$work"/*

echo "== Install and restore"
scripts/bench-check.sh "$INSTALL_KEYS" "$build/install_bench.exe" "$(wine_path "$work")" "$(wine_path "$root/samples/demo-source")" \
  "$(wine_path "$root/samples/demo-mods/OtherMod")" "${INSTALL_REPEATS:-5}"
rm -rf "$work"/*

echo "== Dry run of large layouts"
scripts/bench-check.sh "$DRY_RUN_KEYS" "$build/dry_run_bench.exe" "$(wine_path "$work")" "$(wine_path "$root/samples/demo-source")" \
  "$(wine_path "$root/samples/demo-mods/OtherMod")" "${DRY_RUN_MIB:-60}"

# Every core, then two: the same run on fewer threads.
cores_all="0-$(( $(nproc) - 1 ))"
for cores in "$cores_all" 0,1; do
  echo "== ListBackups on cores $cores (full verification against CNG on the same threads; goal <= 1.05)"
  taskset -c "$cores" scripts/wine-run.sh "$build/list_backups_bench.exe" "$(wine_path "$work")" \
    "$(wine_path "$root/samples/demo-source/data")" "${BACKUPS:-200}" 3 | grep -E '^(backups|list_backups|cng_parallel|ratio_to_cng_parallel)'
  rm -rf "$work"/*

  echo "== Commands over backups on cores $cores"
  taskset -c "$cores" scripts/wine-run.sh "$build/backup_commands_bench.exe" "$(wine_path "$work")" \
    "$(wine_path "$root/samples/demo-source")" "$(wine_path "$root/samples/demo-mods/OtherMod")" \
    "${BACKUP_COUNTS:-0,10,200}" 3
  rm -rf "$work"/*

  echo "== Install with 2 MiB sprites on cores $cores"
  taskset -c "$cores" scripts/wine-run.sh "$build/install_bench.exe" "$(wine_path "$work")" \
    "$(wine_path "$root/samples/demo-source")" "$(wine_path "$root/samples/demo-mods/OtherMod")" \
    "${INSTALL_REPEATS:-3}" 2 | grep -E '^(install_|repeats|peak)'
  rm -rf "$work"/*
done
