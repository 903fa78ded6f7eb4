#!/usr/bin/env bash
# The hostile-input checks that CI runs after ./test: the tests built with clang's
# AddressSanitizer and UndefinedBehaviorSanitizer (any finding fails), the corpus of every fuzz
# harness replayed, and then each fuzzer run for a short, bounded time.
#
#   KAVIT_FUZZ_SECONDS    seconds each fuzzer runs (default 15; 0 runs only the corpora)
#   KAVIT_SANITIZE_BUILD  the build folder (default build-sanitize)
#
# A fuzzer's finding is kept in the build folder under fuzz-findings/; add it to
# fuzz/corpus/<name>/ once it is fixed, so that every build replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure_packages.sh clang-14 libclang-rt-14-dev cmake make libgtest-dev libgmock-dev libpugixml-dev libzip-dev zlib1g-dev

build="${KAVIT_SANITIZE_BUILD:-build-sanitize}"
seconds="${KAVIT_FUZZ_SECONDS:-15}"
jobs="$(nproc)"

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKAVIT_BUILD_TESTS=ON -DKAVIT_BUILD_DESKTOP=OFF -DKAVIT_BUILD_FUZZERS=ON >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

[ "$seconds" -gt 0 ] || exit 0

findings="$build/fuzz-findings"
mkdir -p "$findings"

# One fuzzer: new inputs go to a working corpus beside the build, the committed corpus only
# seeds it. A slow input (-timeout) and an allocation beyond any record (-malloc_limit_mb)
# count as findings too.
fuzz_one() {
  local fuzzer="$1" name
  name="$(basename "$fuzzer" _fuzzer)"
  mkdir -p "$build/fuzz-work/$name"
  if "$fuzzer" -max_total_time="$seconds" -timeout=10 -malloc_limit_mb=16 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/$name-" \
      "$build/fuzz-work/$name" "fuzz/corpus/$name" >"$build/fuzz-work/$name.log" 2>&1; then
    echo "fuzzed $name: $(grep -m1 '^stat::number_of_executed_units' "$build/fuzz-work/$name.log" | awk '{print $2}') inputs"
  else
    echo "FINDING in $name ($build/fuzz-work/$name.log):"
    tail -n 40 "$build/fuzz-work/$name.log"
    return 1
  fi
}
export -f fuzz_one
export build seconds findings

ls "$build"/bin/*_fuzzer | xargs -P "$jobs" -I{} bash -c 'fuzz_one "$1"' _ {}
echo "every fuzzer ran ${seconds}s without a finding"
