#!/usr/bin/env bash
# Builds KAVIT for speed (Release, into build-release/) with its benchmarks and runs them all:
# the record engine's fields per second, every codec's points per second, the batch converter's
# start-up, the whole-process comparison with xyconv and with the floor of a conversion.
# docs/benchmarks.md holds the numbers.
#
#   bench/run.sh            everything
#   bench/run.sh engine     the Google Benchmark programs only
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure_packages.sh g++ cmake make libbenchmark-dev libpugixml-dev libzip-dev zlib1g-dev hyperfine libxy-bin
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DKAVIT_BUILD_TESTS=OFF \
  -DKAVIT_BUILD_DESKTOP=OFF -DKAVIT_BUILD_BENCHMARKS=ON > /dev/null
cmake --build build-release -j 2 --target kavit-convert kavit_record_format_bench kavit_codec_bench \
  kavit_floor_uxd_to_xy
build-release/bin/kavit_record_format_bench
build-release/bin/kavit_codec_bench
[ "${1:-}" = engine ] && exit 0
hyperfine -N --warmup 20 --runs 300 'build-release/bin/kavit-convert --version'
KAVIT_CONVERT=build-release/bin/kavit-convert bench/compare_xyconv.sh
bench/floor_ratio.sh
KAVIT_CONVERT=build-release/bin/kavit-convert bench/bounded_memory.sh
