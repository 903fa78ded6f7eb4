#!/usr/bin/env bash
# Whole-process comparison with xyconv (Debian's libxy-bin, a widely used reader of diffraction
# formats): the same 100 000-point UXD and Philips UDF files converted to ascii x-y by
# kavit-convert and by xyconv, several runs each, the two programs taking turns, and the median
# wall time of each with their ratio.
#
#   bench/compare_xyconv.sh [RUNS]          (default 21 runs of each program on each file)
#
# KAVIT_CONVERT names the kavit-convert to time (default build/bin/kavit-convert; a Release build
# is what the numbers in docs/benchmarks.md come from). xyconv is installed when it is missing.
#
# The UXD file has no "_STEPCOUNT" line, whose five columns cannot hold 100000: KAVIT counts the
# lines of counts instead. It starts with a "_FILEVERSION" line and has a "_DRIVE" line, which
# xyconv needs and KAVIT skips. kavit-convert writes no title line (--no-title-line); xyconv
# writes its "#" comment lines. Every output file is removed before each run, so that both
# programs write a new file every time.
set -euo pipefail
export LC_ALL=C
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
runs=${1:-21}
points=100000
convert=$(realpath "${KAVIT_CONVERT:-$root/build/bin/kavit-convert}")

if [ ! -x "$convert" ]; then
  echo "no kavit-convert at $convert: build it first (or set KAVIT_CONVERT)" >&2
  exit 2
fi
if ! command -v xyconv > /dev/null; then
  echo "xyconv is missing: installing Debian's libxy-bin (apt-get install -y libxy-bin)"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq libxy-bin > /dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/make_scan.sh" uxd "$points" > "$work/scan.uxd"
"$here/make_scan.sh" udf "$points" > "$work/scan.udf"

# name|kavit-convert's input format|xyconv's file type
formats=("uxd|uxd|uxd" "udf|udf|philips_udf")

run_kavit() { "$convert" --quiet --no-title-line --from "$2" --to ascii-xy "$work/scan.$1" "$work/kavit.dat"; }
run_xyconv() { xyconv -t "$3" "$work/scan.$1" "$work/xyconv.xy"; }

# Microseconds of wall time of one run; the output is removed first.
timed() {
  rm -f "$work/kavit.dat" "$work/xyconv.xy"
  local start=$EPOCHREALTIME
  "$@" > /dev/null 2>&1
  local end=$EPOCHREALTIME
  echo $(( ${end/./} - ${start/./} ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Lines that hold two numbers: the points of an x-y file, whichever program wrote it.
point_lines() { tr -d '\r' < "$1" | awk -F'[ ,\t]+' '{ n = 0; for (i = 1; i <= NF; i++) if ($i ~ /^-?[0-9.]+$/) n++; if (n == 2) c++ } END { print c + 0 }'; }

echo "kavit-convert: $convert"
echo "xyconv:        $(command -v xyconv) ($(dpkg-query -W -f='${Version}' libxy-bin 2>/dev/null || echo '?'))"
echo "machine:       $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "runs:          $runs of each program on each file, taking turns"
echo

printf '%-6s %8s %16s %14s %8s\n' file points "kavit-convert" "xyconv" ratio
for f in "${formats[@]}"; do
  IFS='|' read -r name from type <<< "$f"
  # One checked run of each: both outputs hold every point.
  rm -f "$work/kavit.dat" "$work/xyconv.xy"
  run_kavit "$name" "$from" "$type" > /dev/null
  run_xyconv "$name" "$from" "$type" > /dev/null
  kavit_points=$(point_lines "$work/kavit.dat")
  xyconv_points=$(point_lines "$work/xyconv.xy")
  if [ "$kavit_points" -ne "$points" ] || [ "$xyconv_points" -ne "$points" ]; then
    echo "$name: kavit-convert wrote $kavit_points points, xyconv $xyconv_points; expected $points" >&2
    exit 1
  fi
  : > "$work/k.times"
  : > "$work/x.times"
  for ((i = 0; i < runs; i++)); do
    timed run_kavit "$name" "$from" "$type" >> "$work/k.times"
    timed run_xyconv "$name" "$from" "$type" >> "$work/x.times"
  done
  k=$(median < "$work/k.times")
  x=$(median < "$work/x.times")
  awk -v n="$name" -v p="$points" -v k="$k" -v x="$x" \
    'BEGIN { printf "%-6s %8d %13.2f ms %11.2f ms %7.1fx\n", n, p, k / 1000, x / 1000, x / k }'
done
