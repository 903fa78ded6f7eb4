#!/usr/bin/env bash
# Counts the instructions that whole kavit-convert conversions of a 100 000-point scan take, in
# every input layout, with callgrind: a count that does not depend on what else the machine is
# doing, so two builds can be compared on a busy machine.
#
#   bench/instructions.sh KAVIT_CONVERT [OTHER_KAVIT_CONVERT]
#
# Prints one line per layout: the input, the instructions of each program and their ratio.
set -euo pipefail
export LC_ALL=C
here="$(cd "$(dirname "$0")" && pwd)"
first=$(realpath "$1")
second=${2:+$(realpath "$2")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count() {  # program, input id, input file, answers
  local program=$1 id=$2 input=$3 answers=$4
  # shellcheck disable=SC2086
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$program" --quiet --from "$id" \
    --to gsas $answers "$input" "$work/out.gsa" > /dev/null 2> "$work/cg.log" || true
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/cg.log"
}

printf '%-14s %15s %15s %7s\n' layout first second ratio
for style in uxd uxd-counted udf xy xy-sigma gsas gsas-esd dbw ard mdi-asc mdi gsas-cif stoe-ascii; do
  n=100000
  [ "$style" = uxd-counted ] && n=99999
  "$here/make_scan.sh" "$style" "$n" > "$work/$style.in"
  case $style in
    uxd | uxd-counted) id=uxd answers="" ;;
    xy) id=ascii-xy answers="--header-lines 1" ;;
    xy-sigma) id=ascii-xy answers="--header-lines 1 --read-sigma" ;;
    gsas | gsas-esd) id=gsas answers="" ;;
    *) id=$style answers="" ;;
  esac
  a=$(count "$first" "$id" "$work/$style.in" "$answers")
  if [ -n "$second" ]; then
    b=$(count "$second" "$id" "$work/$style.in" "$answers")
    printf '%-14s %15s %15s %7s\n' "$style" "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b / a }')"
  else
    printf '%-14s %15s\n' "$style" "$a"
  fi
done
