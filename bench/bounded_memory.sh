#!/usr/bin/env bash
# Peak memory and time of kavit-convert on files built to make a reader hold far more than a
# scan: zipped scan files whose XML member unpacks to 250 MiB of empty elements, a zipped file
# whose member is within the size bound but holds millions of elements, and XRDML files whose
# <counts> run to 100 MB and past the bound on a file's size. Every one of them must end with a
# clear message, in memory and time that do not grow with what the file claims to hold.
#
#   bench/bounded_memory.sh             builds the files in a temporary folder, runs each once
#
# KAVIT_CONVERT names the kavit-convert to run (default build-release/bin/kavit-convert, which
# bench/run.sh builds). The figures go to docs/benchmarks.md, "Files built to fill the memory".
set -euo pipefail
export LC_ALL=C
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
convert=$(realpath "${KAVIT_CONVERT:-$root/build-release/bin/kavit-convert}")
if [ ! -x "$convert" ]; then
  echo "no kavit-convert at $convert: build it first (or set KAVIT_CONVERT)" >&2
  exit 2
fi
bash "$root/scripts/ensure_packages.sh" time python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys, zipfile

work = sys.argv[1]
MiB = 1024 * 1024
chunk = b"<a/>" * (MiB // 4)  # one MiB of empty elements

def member_of_empty_elements(archive, name, root, mib):
    with archive.open(name, "w", force_zip64=True) as member:
        member.write(b'<?xml version="1.0"?>\r\n<' + root + b">")
        for _ in range(mib):
            member.write(chunk)
        member.write(b"</" + root + b">\r\n")

def brml(path, mib):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("Experiment0/DataContainer.xml",
                   '<?xml version="1.0"?>\r\n<DataContainer><RawDataReferenceList>'
                   "<string>Experiment0/RawData0.xml</string></RawDataReferenceList>"
                   "</DataContainer>\r\n")
        member_of_empty_elements(z, "Experiment0/RawData0.xml", b"RawData", mib)

def rasx(path, mib):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("Data0/Profile0.txt", "10.0000\t100\t1\r\n10.0200\t101\t1\r\n")
        member_of_empty_elements(z, "Data0/MesurementConditions0.xml", b"MeasurementConditions", mib)
        z.writestr("root.xml", '<Root Version="1.1.0.0"><Data0 Type="Profile" /></Root>')

def xrdml(path, size):
    head = (b'<?xml version="1.0" encoding="UTF-8"?>\r\n'
            b'<xrdMeasurements xmlns="http://www.xrdml.com/XRDMeasurement/2.1">\r\n'
            b'<xrdMeasurement measurementType="Scan"><scan scanAxis="Gonio"><dataPoints>\r\n'
            b'<positions axis="2Theta" unit="deg"><startPosition>10</startPosition>'
            b"<endPosition>90</endPosition></positions>\r\n"
            b'<commonCountingTime unit="seconds">1</commonCountingTime>\r\n'
            b'<counts unit="counts">')
    tail = b"</counts>\r\n</dataPoints></scan></xrdMeasurement>\r\n</xrdMeasurements>\r\n"
    counts = b"1234 " * (MiB // 5)
    with open(path, "wb") as f:
        f.write(head)
        written = len(head) + len(tail)
        while written + len(counts) <= size:
            f.write(counts)
            written += len(counts)
        f.write(b"1" * (size - written) + tail)

brml(f"{work}/empty-elements-250MiB.brml", 250)
rasx(f"{work}/empty-elements-250MiB.rasx", 250)
brml(f"{work}/empty-elements-60MiB.brml", 60)
xrdml(f"{work}/counts-100MB.xrdml", 100 * 1000 * 1000)
xrdml(f"{work}/counts-200MB.xrdml", 200 * 1000 * 1000)
PY

printf '%-28s %10s %12s %9s  %s\n' file size "peak (MiB)" "time (s)" "what kavit-convert says"
for input in empty-elements-250MiB.brml empty-elements-250MiB.rasx empty-elements-60MiB.brml \
  counts-100MB.xrdml counts-200MB.xrdml; do
  path="$work/$input"
  /usr/bin/time -v -o "$work/time.txt" "$convert" "$path" "$work/out.dat" > "$work/said.txt" 2>&1 || true
  peak=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$work/time.txt")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0;
    for (i = 1; i <= n; i++) s = s * 60 + t[i]; printf "%.2f", s}' "$work/time.txt")
  size=$(du -h --apparent-size "$path" | cut -f1)
  said=$(grep -v '^$' "$work/said.txt" | head -n 1)
  printf '%-28s %10s %12s %9s  %s\n' "$input" "$size" "$peak" "$wall" "$said"
  rm -f "$work/out.dat"
done

# Inputs without end, named with their format so that nothing looks at their content first: the
# zero device, a file of one 300 MiB line (sparse, so it costs no disk), standard input from a
# stream that never stops.
truncate -s 300M "$work/one-line-300MiB.ras"
for c in "/dev/zero|uxd" "$work/one-line-300MiB.ras|ras" "/dev/zero|fxye" "-|xye"; do
  IFS='|' read -r input from <<< "$c"
  if [ "$input" = - ]; then
    /usr/bin/time -v -o "$work/time.txt" sh -c "yes 1 | '$convert' --from $from - '$work/out.dat'" \
      > "$work/said.txt" 2>&1 || true
    name="yes 1 | (stdin) as $from"
  else
    /usr/bin/time -v -o "$work/time.txt" "$convert" --from "$from" "$input" "$work/out.dat" \
      > "$work/said.txt" 2>&1 || true
    name="$(basename "$input") as $from"
  fi
  peak=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$work/time.txt")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0;
    for (i = 1; i <= n; i++) s = s * 60 + t[i]; printf "%.2f", s}' "$work/time.txt")
  said=$(grep -v '^$' "$work/said.txt" | grep -v '^Command' | head -n 1)
  printf '%-28s %10s %12s %9s  %s\n' "$name" "endless" "$peak" "$wall" "$said"
  rm -f "$work/out.dat"
done
