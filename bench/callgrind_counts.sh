#!/usr/bin/env bash
# Instruction counts from callgrind, which repeat exactly whatever else the machine is doing: the
# way to compare two builds on a shared machine, where wall times move by 10-30 %.
#
#   bench/callgrind_counts.sh engine [kavit_record_format_bench]
#   bench/callgrind_counts.sh codec  [kavit_codec_bench]
#   bench/callgrind_counts.sh convert [kavit-convert]
#
# engine, codec: each benchmark of the program runs alone under callgrind, and the line printed
# is the instructions of one call of what it measures (RecordFormat::read or ::write for the
# engine, the codec's read or write function for the codecs), inclusive, averaged over every call
# of the run. Iteration counts vary from run to run; the instructions of one call do not.
# convert: the instructions of whole kavit-convert processes, each converting a 100 000-point
# scan made by bench/make_scan.sh.
#
# The programs default to those of build-release/bin (bench/run.sh builds them).
set -uo pipefail
export LC_ALL=C
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
mode=${1:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Inclusive instructions of the function matching $2 in callgrind file $1, divided by the
# number of calls made to it.
per_call() {
  callgrind_annotate --inclusive=yes --tree=caller "$1" 2> /dev/null | awk -v entry="$2" '
    /^ *[0-9,]+ .* < / { c = $0; sub(/.*\(/, "", c); sub(/x\).*/, "", c); gsub(/,/, "", c); calls += c; next }
    /^ *[0-9,]+ .* \* / && $0 ~ entry { n = $1; gsub(/,/, "", n); printf "%d %.1f\n", calls, n / calls; exit }
    { calls = 0 }'
}

benchmarks() {
  local program=$1
  "$program" --benchmark_list_tests | while read -r name; do
    local entry
    if [ "$mode" = engine ]; then
      entry='kavit::RecordFormat::(read|write)[(]'
    else
      local fn=${name#BM_}
      case $fn in
        ReadUxd | ReadUxdCounted) fn=ReadSiemensUxd ;;
        WriteUxd) fn=WriteSiemensUxd ;;
      esac
      entry="kavit::$fn[(]kavit::Session&[)]"
    fi
    valgrind --tool=callgrind --callgrind-out-file="$work/$name.cg" "$program" \
      --benchmark_filter="^$name\$" --benchmark_min_time=0.5 > /dev/null 2>&1
    read -r calls instructions < <(per_call "$work/$name.cg" "$entry")
    printf '%-26s %14s instructions per call (%s calls)\n' "$name" "$instructions" "$calls"
  done
}

conversions() {
  local convert=$1 scans=$work/scans out=$work/out
  mkdir -p "$scans" "$out"
  for format in uxd udf gsas mdi mdi-asc xy; do
    "$here/make_scan.sh" "$format" 100000 > "$scans/$format.in"
  done
  # label|input|options
  local cases=(
    "uxd -> ascii-xy|uxd|--no-title-line --from uxd --to ascii-xy"
    "udf -> ascii-xy|udf|--no-title-line --from udf --to ascii-xy"
    "gsas -> dbw|gsas|--alpha1 1.54056 --alpha2 1.54439 --ratio 0.5 --from gsas --to dbw"
    "mdi -> gsas|mdi|--from mdi --to gsas"
    "mdi-asc -> dbw|mdi-asc|--from mdi-asc --to dbw"
    "ascii-xy -> gsas|xy|--header-lines 1 --count-time 2.5 --from ascii-xy --to gsas")
  for c in "${cases[@]}"; do
    IFS='|' read -r label input options <<< "$c"
    rm -f "$out"/*
    # shellcheck disable=SC2086  # the options are words
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$convert" --quiet $options \
      "$scans/$input.in" "$out/output" 2>&1 |
      sed -n "s/.*Collected : \([0-9]*\).*/$label \1/p" | awk '{ n = $NF; $NF = ""; printf "%-20s %12s instructions\n", $0, n }'
  done
}

case $mode in
  engine) benchmarks "$(realpath "${2:-$root/build-release/bin/kavit_record_format_bench}")" ;;
  codec) benchmarks "$(realpath "${2:-$root/build-release/bin/kavit_codec_bench}")" ;;
  convert) conversions "$(realpath "${2:-$root/build-release/bin/kavit-convert}")" ;;
  *)
    echo "usage: $0 engine|codec|convert [PROGRAM]" >&2
    exit 2
    ;;
esac
