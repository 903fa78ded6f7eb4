#!/usr/bin/env bash
# Times kavit-convert on one batch of many small scans with -j 1 and with -j JOBS, and checks
# that both runs write byte-identical files and print the same lines with the same exit status.
# The scans are of every format that bench/make_scan.sh makes, each under its own extension
# except the x-y ones, named ".txt" so that their format comes from their content.
#
#   bench/parallel_batch.sh [KAVIT_CONVERT] [FILES] [JOBS] [RUNS] [POINTS]
#
# Defaults: build/bin/kavit-convert, 1000 files, JOBS = the number of processors, 5 runs of each
# (the fastest and the median are printed), 500 points a scan.
set -euo pipefail
export LC_ALL=C
here="$(cd "$(dirname "$0")" && pwd)"
convert=$(realpath "${1:-$here/../build/bin/kavit-convert}")
files=${2:-1000}
jobs=${3:-$(nproc)}
runs=${4:-5}
points=${5:-500}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One scan of each style, copied under numbered names until there are FILES of them.
styles=(uxd:uxd uxd-counted:uxd udf:udf xy:txt gsas:gsa gsas-esd:gsa dbw:dbw ard:ard
        mdi-asc:asc mdi:mdi gsas-cif:cif stoe-ascii:asc)
mkdir -p "$work/scans" "$work/in"
for entry in "${styles[@]}"; do
  "$here/make_scan.sh" "${entry%%:*}" "$points" > "$work/scans/${entry%%:*}"
done
inputs=()
for ((i = 0; i < files; i++)); do
  entry=${styles[i % ${#styles[@]}]}
  name="$work/in/scan$i.${entry##*:}"
  cp "$work/scans/${entry%%:*}" "$name"
  inputs+=("$name")
done

# One run into its own folder; prints its wall time in seconds.
run() {
  local j=$1 out=$2 start end
  rm -rf "$out" && mkdir -p "$out"
  start=$(date +%s.%N)
  "$convert" -j "$j" --to uxd -o "$out" --header-lines 1 "${inputs[@]}" \
    > "$out.stdout" 2> "$out.stderr" && echo 0 > "$out.status" || echo $? > "$out.status"
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

# Fastest and median of RUNS runs, the two settings in turns so that the load falls alike.
declare -a serial parallel
for ((r = 0; r < runs; r++)); do
  serial+=("$(run 1 "$work/serial")")
  parallel+=("$(run "$jobs" "$work/parallel")")
done
stats() { printf '%s\n' "$@" | sort -n | awk '{t[NR] = $1} END {printf "fastest %.3f s, median %.3f s", t[1], t[int((NR + 1) / 2)]}'; }

# The same files, lines and status (the folder's name aside).
sed -i "s|$work/serial|OUT|g" "$work/serial.stdout" "$work/serial.stderr"
sed -i "s|$work/parallel|OUT|g" "$work/parallel.stdout" "$work/parallel.stderr"
same=yes
diff -r -q "$work/serial" "$work/parallel" > /dev/null || same=no
for part in stdout stderr status; do
  cmp -s "$work/serial.$part" "$work/parallel.$part" || same=no
done

echo "$files files of $points points, $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "  -j 1:  $(stats "${serial[@]}")"
echo "  -j $jobs:  $(stats "${parallel[@]}")"
echo "  outputs, printed lines and exit status identical: $same ($(ls "$work/serial" | wc -l) files written, exit $(cat "$work/serial.status"))"
[ "$same" = yes ]
