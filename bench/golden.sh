#!/usr/bin/env bash
# Converts a fixed set of inputs (every reader's layout at several sizes, the sample scan, awkward
# numbers) into every written format with one kavit-convert, and keeps each output file with
# what the program printed and its exit status. Run it with one build to capture, and with
# another to compare: every byte must match.
#
#   bench/golden.sh capture DIR [KAVIT_CONVERT]
#   bench/golden.sh compare DIR [KAVIT_CONVERT]
#
# KAVIT_CONVERT defaults to build/bin/kavit-convert. The 16 bytes of a Stoe raw file's date
# stamp (the moment it was written) are blanked before they are kept or compared.
set -euo pipefail
export LC_ALL=C
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
if [ $# -lt 2 ] || { [ "$1" != capture ] && [ "$1" != compare ]; }; then
  echo "usage: $0 capture|compare DIR [KAVIT_CONVERT]" >&2
  exit 2
fi
mode=$1
golden=$2
convert=$(realpath "${3:-$root/build/bin/kavit-convert}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

inputs="$work/inputs"
results="$work/results"
mkdir -p "$inputs" "$results"

# ---- the inputs ------------------------------------------------------------------------------
# name|format id|answers to the reader's questions
declare -a cases=()
for n in 1 37 1000 32767 99999 100000; do
  for style in uxd uxd-counted udf xy xy-sigma gsas gsas-esd dbw ard mdi-asc mdi gsas-cif stoe-ascii; do
    [ "$style" = uxd-counted ] && [ "$n" -gt 99999 ] && continue
    "$here/make_scan.sh" "$style" "$n" > "$inputs/$style-$n.in"
    case $style in
      uxd | uxd-counted) id=uxd answers="" ;;
      xy) id=ascii-xy answers="--header-lines 1 --count-time 2.5" ;;
      xy-sigma) id=ascii-xy answers="--header-lines 1 --read-sigma --alpha1 1.5406" ;;
      gsas | gsas-esd) id=gsas answers="--alpha1 1.54056 --alpha2 1.54439 --ratio 0.5" ;;
      *) id=$style answers="" ;;
    esac
    cases+=("$style-$n.in|$id|$answers")
  done
done
cp "$root/samples/quartz.uxd" "$inputs/quartz.in"
cases+=("quartz.in|uxd|")

# Awkward numbers: ties at every written precision, values that round to zero from below, values
# too wide for some fields, tiny and huge magnitudes, blanks and signs in odd places.
awk 'BEGIN {
  n = split("0.0625 0.5 1.5 2.5 -2.5 0.0005 -0.0004 -0.0005 1234.5625 99999.5 999999.5 " \
            "12345678 123456789 -1234567 0.125 0.375 7.0005 1e3 2.5E2 1.5d1 3.75D-1 " \
            "-0 +4.5 0.001 0.0009 65504.25 16777217 3.4e38 1e-30 9999999.9 -9999999.9", v, " ")
  printf "Awkward numbers\r\n"
  for (i = 1; i <= n; i++) printf "%9.3f, %s, %s\r\n", 10 + 0.02 * (i - 1), v[i], v[(i % n) + 1]
}' > "$inputs/awkward.in"
cases+=("awkward.in|ascii-xy|--header-lines 1 --read-sigma")
# Exact binary halves at 0, 2 and 3 decimals, all above the intensity floor, so that every
# written field meets a tie.
awk 'BEGIN {
  n = split("0.5 1.5 2.5 3.5 4.5 1234.5 0.125 0.375 0.625 0.875 12.125 99.875 0.0625 0.1875 " \
            "0.3125 0.4375 0.5625 0.6875 0.8125 0.9375 1.0625 100.3125 4095.9375 8191.0625 " \
            "65535.5 32767.5 0.0078125 0.0234375 0.9990234375 9.9990234375", v, " ")
  printf "Ties\r\n"
  for (i = 1; i <= n; i++) printf "%9.4f, %s, %s\r\n", 10.0625 + 0.125 * (i - 1), v[i], v[n + 1 - i]
}' > "$inputs/ties.in"
cases+=("ties.in|ascii-xy|--header-lines 1 --read-sigma")
# Pseudo-random reals of every size and sign with up to six decimals.
awk 'BEGIN {
  srand(20031);
  printf "Random reals\r\n"
  for (i = 0; i < 5000; i++) {
    e = int(rand() * 9) - 3; y = (rand() - 0.2) * 10 ^ e; s = rand() * 10 ^ int(rand() * 4)
    printf "%10.4f, %.6f, %.6f\r\n", 5 + 0.01 * i, y, s
  }
}' > "$inputs/random.in"
cases+=("random.in|ascii-xy|--header-lines 1 --read-sigma")

# Files at the edges of the readers' fixed-column rules (values filling their columns, counts
# that run together), kept in bench/golden-inputs/<format id>/; a file NAME.args beside one holds
# the answers to its reader's questions.
for file in "$here"/golden-inputs/*/*; do
  [ -f "$file" ] || continue
  case $file in *.args) continue ;; esac
  id=$(basename "$(dirname "$file")")
  name="edge-$id-$(basename "$file").in"
  cp "$file" "$inputs/$name"
  answers=""
  [ -f "$file.args" ] && answers=$(cat "$file.args")
  cases+=("$name|$id|$answers")
done

# Stoe raw inputs are made from the counted UXD scans by the program under test.
for n in 1 37 1000 32767; do
  "$convert" --quiet --from uxd --to stoe-raw "$inputs/uxd-counted-$n.in" "$inputs/raw-$n.in" \
    > /dev/null 2>&1 || true
  [ -f "$inputs/raw-$n.in" ] && cases+=("raw-$n.in|stoe-raw|")
done

# ---- the outputs -----------------------------------------------------------------------------
# name|format id|answers to the writer's questions
outputs=(
  "xy|ascii-xy|"
  "xy-sigma|ascii-xy|--write-sigma --output-title Golden_title"
  "xy-bare|ascii-xy|--no-title-line"
  "gsas|gsas|"
  "gsas-renorm|gsas|--renormalise"
  "raw|stoe-raw|"
  "uxd|uxd|"
  "dbw|dbw|"
)

blank_date_stamp() {
  [ -s "$1" ] && printf '%16s' '' | dd of="$1" bs=1 seek=16 count=16 conv=notrunc status=none
  return 0
}

for c in "${cases[@]}"; do
  IFS='|' read -r input from in_answers <<< "$c"
  for o in "${outputs[@]}"; do
    IFS='|' read -r out to out_answers <<< "$o"
    stem="${input%.in}.$out"
    file="$work/$stem.out"
    rm -f "$file"
    # shellcheck disable=SC2086
    status=0
    (cd "$inputs" && "$convert" --from "$from" --to "$to" $in_answers $out_answers \
      "$input" "$file") > "$results/$stem.stdout" 2> "$results/$stem.stderr" || status=$?
    echo "$status" > "$results/$stem.status"
    sed -i "s|$work/||g" "$results/$stem.stdout" "$results/$stem.stderr"
    if [ -f "$file" ]; then
      [ "$to" = stoe-raw ] && blank_date_stamp "$file"
      mv "$file" "$results/$stem.file"
    fi
  done
done

count=$(find "$results" -type f | wc -l)
if [ "$mode" = capture ]; then
  rm -rf "$golden"
  mkdir -p "$golden"
  cp -r "$results/." "$golden/"
  echo "captured $count files from ${#cases[@]} inputs x ${#outputs[@]} outputs into $golden"
else
  if diff -r -q "$golden" "$results" > "$work/diff.txt"; then
    echo "identical: $count files from ${#cases[@]} inputs x ${#outputs[@]} outputs"
  else
    echo "DIFFERENT:"
    head -50 "$work/diff.txt"
    exit 1
  fi
fi
