#!/usr/bin/env bash
# Runs a second of the fuzzers of one or more builds (built with -DKAVIT_BUILD_FUZZERS=ON), to
# compare them: for each harness, the builds' fuzzers run one after the other, each from the
# committed corpus (copied, so that the corpus itself is left as it is) with the same seed, for
# the seconds given. Running the builds of one harness back to back keeps the load of the
# machine alike for them.
#
#   bash fuzz/measure_rates.sh SECONDS BUILD_FOLDER [BUILD_FOLDER...]
#
# Prints one line per harness of the first build: its name and, for each build, its runs a
# second of processor time (the runs libFuzzer counts, -print_final_stats=1, over the user and
# system time the process took: on a machine shared with other work a fuzzer gets less than a
# core, and this is its rate on a core of its own) and, after a slash, libFuzzer's own runs a
# second of wall time. "-" where a build has no such harness.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="$1"
shift
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for fuzzer in "$1"/bin/*_fuzzer; do
  name="$(basename "$fuzzer" _fuzzer)"
  line="$(printf '%-18s' "$name")"
  for build in "$@"; do
    if [ ! -x "$build/bin/${name}_fuzzer" ]; then
      line+="$(printf ' %15s' -)"
      continue
    fi
    rm -rf "$work/corpus" && mkdir -p "$work/corpus"
    /usr/bin/time -f '%U %S' -o "$work/time" "$build/bin/${name}_fuzzer" -seed=1 \
      -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 "$work/corpus" \
      "fuzz/corpus/$name" >"$work/log" 2>&1 || true
    runs="$(grep -m1 '^stat::number_of_executed_units' "$work/log" | awk '{print $2}')"
    wall="$(grep -m1 '^stat::average_exec_per_sec' "$work/log" | awk '{print $2}')"
    cpu="$(tail -n 1 "$work/time" |
      awk -v runs="${runs:-0}" '{ t = $1 + $2; printf "%d", (t > 0 ? runs / t : 0) }')"
    line+="$(printf ' %15s' "$cpu/${wall:-?}")"
  done
  echo "$line"
done
