#!/usr/bin/env bash
# The library as a user gets it: the build installed into a prefix of its own, examples/ built
# against that prefix alone, and the example's conversion of the sample scan compared byte for
# byte with the batch converter's.
#
#   check_installed_example.sh BUILD WORK KAVIT_CONVERT CXX [CXXFLAGS]
#
# WORK is emptied first. CXX and CXXFLAGS build the example as the library was built (a
# sanitized library needs the sanitizers' runtime in the program that links it).
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: $0 BUILD WORK KAVIT_CONVERT CXX [CXXFLAGS]" >&2; exit 2; }
build="$1" work="$2" convert="$3" cxx="$4" cxxflags="${5:-}"
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
sample="$source_dir/samples/quartz.uxd"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work/example-output" "$work/reference-output"
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
[ -f "$prefix/include/kavit/kavit.h" ] || fail "no include/kavit/kavit.h under $prefix"
[ -z "$(find "$prefix/include" -type f ! -path "$prefix/include/kavit/*.h")" ] ||
  fail "headers other than include/kavit/*.h installed"
[ -n "$(find "$prefix" -name libkavit.a)" ] || fail "no libkavit.a under $prefix"

# Only the prefix: no package registry, no kavit_DIR from the environment.
unset kavit_DIR CMAKE_PREFIX_PATH
cmake -S "$source_dir/examples" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$cxxflags" >"$work/configure.log" ||
  { cat "$work/configure.log"; fail "configuring examples/ against $prefix"; }
found="$(sed -n 's/^kavit_DIR:PATH=//p' "$work/build/CMakeCache.txt")"
case "$found" in
  "$prefix"/*) ;;
  *) fail "the package was found in '$found', not under $prefix" ;;
esac
cmake --build "$work/build" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "building examples/"; }

status=0
"$work/build/scan_info" "$sample" "$work/example-output/quartz.gsa" >"$work/example.txt" ||
  status=$?
cat "$work/example.txt"
[ "$status" -eq 0 ] || fail "scan_info exited with $status"

points="$("$convert" --info "$sample" | awk '$1 == "points" { print $2 }')"
[ -n "$points" ] || fail "kavit-convert --info gave no point count"
grep -Eq '^format +uxd ' "$work/example.txt" || fail "the format id uxd not printed"
grep -Eq "^points +$points\$" "$work/example.txt" || fail "the point count $points not printed"
grep -Eq '^wrote +.*\(gsas\)$' "$work/example.txt" || fail "the GSAS output not reported"

"$convert" "$sample" "$work/reference-output/quartz.gsa" >/dev/null
cmp "$work/example-output/quartz.gsa" "$work/reference-output/quartz.gsa" ||
  fail "the example's GSAS file differs from kavit-convert's"
echo "the installed library builds the example, which converts as kavit-convert does"
