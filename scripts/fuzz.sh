#!/usr/bin/env bash
# Builds the libFuzzer targets natively (clang, ASan, UBSan) into build-fuzz/
# and runs each for FUZZ_SECONDS seconds. Any crash, leak or sanitizer report
# fails the script; the input that caused it is left in build-fuzz/.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
out="${FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"

mkdir -p "$out"

# clang and its libFuzzer runtime (a separate package on Debian).
fuzzer_links() {
  command -v clang++ >/dev/null 2>&1 &&
    echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
      clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o "$out/.probe" >/dev/null 2>&1
}
if ! fuzzer_links; then
  apt-get update
  apt-get install -y clang libclang-rt-dev
fi
rm -f "$out/.probe"
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=all -I"$here")

build() {  # name, sources...
  local name="$1"
  shift
  echo "== building $name"
  clang++ "${flags[@]}" "$@" -o "$out/$name"
}

build jsonc_fuzz "$here/fuzz/jsonc_fuzz.cpp" "$here/installer/json/jsonc.cpp" "$here/base/text.cpp"
build paths_fuzz "$here/fuzz/paths_fuzz.cpp" "$here/base/paths.cpp" "$here/base/text.cpp"

run() {  # name, seed folders...
  local name="$1"
  shift
  local corpus="$out/corpus-$name"
  mkdir -p "$corpus"
  echo "== running $name for ${seconds}s"
  (cd "$out" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "./$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "$corpus" "$@")
}

# Real layout files seed the JSON target when they are present.
layouts="${D2R_CORPUS_DIR:-$here/../shared/corpus/layouts}"
json_seeds=()
if [ -d "$layouts" ]; then
  json_seeds+=("$layouts")
fi
run jsonc_fuzz "${json_seeds[@]}"
run paths_fuzz
echo "== fuzzing passed"
