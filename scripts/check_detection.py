#!/usr/bin/env python3
"""Checks that kavit-convert tells real files by their content: every file that a folder's
expected.tsv lists is looked at with `kavit-convert --info --json` (no --from), and

  - a file of a format read here ('read' or 'skip' rows whose format is one of kavit-convert's
    ids) must be detected as that format, or as another format read here that reads it to the
    row's number of points (blank-separated lines of x, y and sigma are x-y and x-y-e alike);
  - a file refused as the format its row names ('refuse' rows) must be detected as another format
    or a look-alike, or, when it is of that format (a scan its reader refuses, an omega scan say),
    be refused by that reader when --info reads it;
  - a file of a format kavit-convert does not read must be detected as no format here, and named
    as a look-alike.

With --written, the folder is one that bench/golden.sh captured instead: every output of a
conversion that succeeded must be detected as the format it was written in.

Prints a line per file (with --written only those told wrong) and a summary; exit status 0
when every file is told right.

Usage: check_detection.py KAVIT_CONVERT FOLDER...   (each FOLDER holding an expected.tsv)
       check_detection.py --written KAVIT_CONVERT GOLDEN_FOLDER"""
import json
import os
import subprocess
import sys


def format_ids(convert):
    """The input format ids, as --help lists them from the format registry."""
    help_text = subprocess.run([convert, "--help"], capture_output=True, text=True).stdout
    lines = help_text.split("Formats (FORMAT):\n", 1)[1].split("\n\n", 1)[0].splitlines()
    return {line.split()[0] for line in lines if line.strip()}


def rows(folder):
    with open(os.path.join(folder, "expected.tsv"), encoding="utf-8") as table:
        lines = [line.rstrip("\n").split("\t") for line in table]
    head = {name: i for i, name in enumerate(lines[0])}
    seen = set()
    for line in lines[1:]:
        name, source, expect = line[head["file"]], line[head["from"]], line[head["expect"]]
        if name not in seen:  # several rows of one file (its scans) are one file here
            seen.add(name)
            yield name, source, expect, line[head["points"]]


# bench/golden.sh's outputs: NAME.<output>.file, with NAME.<output>.status beside it.
WRITTEN_AS = {"xy": "ascii-xy", "xy-sigma": "ascii-xy", "xy-bare": "ascii-xy", "gsas": "gsas",
              "gsas-renorm": "gsas", "raw": "stoe-raw", "uxd": "uxd", "dbw": "dbw"}


def detected(convert, paths):
    """What --info --json says of each file, by its path, the files taken many at a time."""
    found = {}
    for at in range(0, len(paths), 200):
        run = subprocess.run([convert, "--info", "--json"] + paths[at:at + 200],
                             capture_output=True, text=True, errors="replace")
        for line in run.stdout.splitlines():
            info = json.loads(line)
            found[info["file"]] = info
    return found


def check_written(convert, folder):
    outputs = []
    for name in sorted(os.listdir(folder)):
        stem, _, kind = name.rpartition(".")
        if kind != "file":
            continue
        with open(os.path.join(folder, stem + ".status"), encoding="utf-8") as status:
            if status.read().strip() != "0":
                continue  # a conversion that failed wrote no file of its format
        outputs.append((os.path.join(folder, name), WRITTEN_AS[stem.rpartition(".")[2]]))
    found = detected(convert, [path for path, _ in outputs])
    wrong = 0
    likeness = {}
    for path, want in outputs:
        info = found[path]
        likeness[(want, info["likeness"])] = likeness.get((want, info["likeness"]), 0) + 1
        if info["content"] != want:
            wrong += 1
            print(f"WRONG  {os.path.basename(path)}: {info['content']}, want {want}")
    for (want, how), count in sorted(likeness.items()):
        print(f"  {want:9} {how:9} {count}")
    print(f"detection of written files: {len(outputs) - wrong}/{len(outputs)} told right")
    sys.exit(0 if wrong == 0 else 1)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--written":
        check_written(sys.argv[2], sys.argv[3])
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    convert, folders = sys.argv[1], sys.argv[2:]
    ours = format_ids(convert)
    wrong = told = 0
    for folder in folders:
        for name, source, expect, points in rows(folder):
            path = os.path.join(folder, name)
            run = subprocess.run([convert, "--info", "--json", path], capture_output=True,
                                 text=True, errors="replace")
            found = json.loads(run.stdout.splitlines()[0])
            content, look_alike = found["content"], found["lookAlike"]
            if source in ours and expect != "refuse":
                read_alike = (content in ours and "error" not in found and points.isdigit()
                              and found.get("points") == int(points))
                right = (content == source or read_alike) and look_alike is None
                want = source if content == source or not read_alike else f"{source} (or alike)"
            elif source in ours:
                right = content != source or "error" in found
                want = f"not {source}, or refused by its reader"
            else:
                right = content is None and look_alike is not None
                want = "a look-alike"
            seen = content or (f"look-alike {look_alike}" if look_alike else "nothing known")
            print(f"{'right ' if right else 'WRONG '} {name}: {seen} ({found['likeness']}), "
                  f"want {want}")
            told += right
            wrong += not right
    print(f"detection: {told}/{told + wrong} files told right")
    sys.exit(0 if wrong == 0 else 1)


if __name__ == "__main__":
    main()
