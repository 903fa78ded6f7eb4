#!/usr/bin/env bash
# How far kavit-convert's UXD to x-y conversion stands above the floor of that job: the same
# 100 000-point UXD file (bench/make_scan.sh uxd) converted by kavit-convert --no-title-line and
# by kavit_floor_uxd_to_xy (bench/floor_uxd_to_xy.cpp: one read, hand-made parsing and printing,
# one write), whose outputs must be the same bytes. Prints the median wall time of each, the two
# programs taking turns, their ratio, and the instructions of each whole process (callgrind,
# which repeat exactly however busy the machine is).
#
#   bench/floor_ratio.sh [RUNS]          (default 31 runs of each program)
#
# KAVIT_CONVERT and KAVIT_FLOOR name the programs (default those of build-release/bin, which
# bench/run.sh builds). Every output file is removed before each run.
set -euo pipefail
export LC_ALL=C
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
runs=${1:-31}
points=100000
convert=$(realpath "${KAVIT_CONVERT:-$root/build-release/bin/kavit-convert}")
floor=$(realpath "${KAVIT_FLOOR:-$root/build-release/bin/kavit_floor_uxd_to_xy}")
for program in "$convert" "$floor"; do
  if [ ! -x "$program" ]; then
    echo "no program at $program: build it first (bench/run.sh engine builds both)" >&2
    exit 2
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/make_scan.sh" uxd "$points" > "$work/scan.uxd"

run_kavit() { "$convert" --quiet --no-title-line --from uxd --to ascii-xy "$work/scan.uxd" "$work/kavit.dat"; }
run_floor() { "$floor" "$work/scan.uxd" "$work/floor.dat"; }

# Microseconds of wall time of one run; the outputs are removed first.
timed() {
  rm -f "$work/kavit.dat" "$work/floor.dat"
  local start=$EPOCHREALTIME
  "$@" > /dev/null 2>&1
  local end=$EPOCHREALTIME
  echo $((${end/./} - ${start/./}))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

# The floor counts only if it does the same job: the same bytes, every point.
rm -f "$work/kavit.dat" "$work/floor.dat"
run_kavit > /dev/null
run_floor
if ! cmp -s "$work/kavit.dat" "$work/floor.dat"; then
  echo "the floor's output differs from kavit-convert's:" >&2
  cmp "$work/kavit.dat" "$work/floor.dat" >&2 || true
  exit 1
fi
lines=$(wc -l < "$work/kavit.dat")
if [ "$lines" -ne "$points" ]; then
  echo "kavit-convert wrote $lines lines; expected $points" >&2
  exit 1
fi

echo "kavit-convert: $convert"
echo "floor:         $floor"
echo "machine:       $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "runs:          $runs of each program, taking turns; outputs identical ($points points)"
echo

: > "$work/k.times"
: > "$work/f.times"
for ((i = 0; i < runs; i++)); do
  timed run_kavit >> "$work/k.times"
  timed run_floor >> "$work/f.times"
done
k=$(median < "$work/k.times")
f=$(median < "$work/f.times")

ki=""
fi_=""
if command -v valgrind > /dev/null; then
  rm -f "$work/kavit.dat" "$work/floor.dat"
  ki=$(instructions "$convert" --quiet --no-title-line --from uxd --to ascii-xy "$work/scan.uxd" "$work/kavit.dat")
  fi_=$(instructions "$floor" "$work/scan.uxd" "$work/floor.dat")
fi

printf '%-14s %12s %16s\n' program "median wall" instructions
awk -v k="$k" -v ki="$ki" 'BEGIN { printf "%-14s %9.2f ms %16s\n", "kavit-convert", k / 1000, ki }'
awk -v f="$f" -v fi="$fi_" 'BEGIN { printf "%-14s %9.2f ms %16s\n", "floor", f / 1000, fi }'
awk -v k="$k" -v f="$f" -v ki="$ki" -v fi="$fi_" 'BEGIN {
  printf "%-14s %11.2fx %15s\n", "ratio", k / f, (ki != "" && fi != "") ? sprintf("%.2fx", ki / fi) : "-"
}'
