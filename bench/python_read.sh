#!/usr/bin/env bash
# Reading a 100 000-point file from Python against reading it from C++ with the same library:
# the two take turns, ROUNDS rounds of 20 readings each, and the medians of the rounds' medians
# are compared. Then four files read on a pool of four Python threads at once against one after
# the other, for each of the two formats, and the same from C++ (kavit_read_timing --threads).
#
#   bench/python_read.sh [ROUNDS]        (default 11)
#
# The C++ side is build-release's kavit_read_timing (Release, as bench/run.sh builds); the Python
# side the module installed by pip into a virtual environment of build-release/ (Release too),
# or the interpreter KAVIT_PYTHON names, with kavit installed.
set -euo pipefail
export LC_ALL=C
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
rounds=${1:-11}
cd "$root"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DKAVIT_BUILD_TESTS=OFF \
  -DKAVIT_BUILD_DESKTOP=OFF -DKAVIT_BUILD_BENCHMARKS=ON > /dev/null
cmake --build build-release -j 2 --target kavit_read_timing > /dev/null
python=${KAVIT_PYTHON:-}
if [ -z "$python" ]; then
  system_python=/usr/bin/python3
  [ -x "$system_python" ] || system_python=$(command -v python3)
  venv=build-release/python-venv
  [ -x "$venv/bin/python" ] || "$system_python" -m venv --system-site-packages "$venv"
  KAVIT_PYTHON_BUILD_DIR="$root/build-release/python-module" PIP_DISABLE_PIP_VERSION_CHECK=1 \
    "$venv/bin/python" -m pip install -q --no-build-isolation . > /dev/null
  python=$venv/bin/python
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for format in uxd gsas; do
  name=$work/scan.$format
  bench/make_scan.sh "$format" 100000 > "$name"
  : > "$work/cpp" && : > "$work/python"
  for _ in $(seq "$rounds"); do
    build-release/bin/kavit_read_timing "$name" 20 | cut -d' ' -f1 >> "$work/cpp"
    "$python" bench/python_read.py "$name" 20 | cut -d' ' -f1 >> "$work/python"
  done
  cpp=$(median < "$work/cpp")
  py=$(median < "$work/python")
  awk -v f="$format" -v c="$cpp" -v p="$py" 'BEGIN {
    printf "%-4s 100000 points: C++ %.2f ms, Python %.2f ms a reading: %.3fx\n", f, c * 1e3, p * 1e3, p / c }'
done

for format in uxd gsas; do
  for i in 1 2 3 4; do cp "$work/scan.$format" "$work/copy$i.$format"; done
  read -r turns together < <("$python" bench/python_read.py --threads "$work"/copy?."$format")
  awk -v f="$format" -v t="$turns" -v s="$together" 'BEGIN {
    printf "four 100000-point %s files from Python: one after the other %.1f ms, on four threads %.1f ms (%.2fx the time)\n", f, t * 1e3, s * 1e3, s / t }'
  # The same from C++ at once after: how far the machine lets two cores work side by side just
  # now (on a shared virtual machine that moves from minute to minute).
  read -r turns together _ < <(build-release/bin/kavit_read_timing --threads "$work/scan.$format" 41)
  awk -v f="$format" -v t="$turns" -v s="$together" 'BEGIN {
    printf "four 100000-point %s readings from C++:    one after the other %.1f ms, on four threads %.1f ms (%.2fx the time)\n", f, t * 1e3, s * 1e3, s / t }'
done
