#!/usr/bin/env python3
"""Converts every file of a folder tree into one format with kavit, on Dask.

    convert_archive.py ARCHIVE TARGET --to gsas                   # this machine's processes
    convert_archive.py ARCHIVE TARGET --to xye --scheduler tcp://head:8786   # a Dask cluster

Each file of ARCHIVE is converted into the same place under TARGET, named after it with the
format's extension (data/2024/quartz.xrdml -> TARGET/data/2024/quartz.gsa). A progress bar shows
the files converted; at the end a summary counts the failures by kavit's message, with a few of
the files of each. The exit status is 0 when every file was converted, 1 when any failed.

On a cluster the workers must see ARCHIVE and TARGET at the same paths (a shared file system)
and have kavit installed. Options of reading and writing (--alpha1 1.5406, --header-lines 2,
--no-title-line, ...) are passed on as kavit-convert takes them.
"""

import argparse
import collections
import os
import sys
from pathlib import Path

import dask.bag

import kavit


def extension_of(format_id):
    for found in kavit.formats():
        if found.id == format_id and found.can_write:
            return found.extensions[0]
    raise SystemExit(f"convert_archive.py: '{format_id}' is no format kavit writes")


def convert_one(job):
    """One file: (its path under the archive, None or the failure's message)."""
    relative, source, target, options, refused = job
    if refused:
        return relative, refused
    try:
        Path(target).parent.mkdir(parents=True, exist_ok=True)
        kavit.convert(source, target, **options)
        return relative, None
    except kavit.Error as failure:
        return relative, failure.message
    except OSError as failure:  # a folder that cannot be made under TARGET
        return relative, f"{failure.strerror}: {failure.filename}"


def answers_of(words):
    """kavit-convert's answer options ("--alpha1 1.5406", "--read-sigma") as keyword arguments."""
    takes_text = {option.keyword: option.value != "" for option in kavit.answer_options()}
    answers, words = {}, list(words)
    while words:
        word = words.pop(0)
        name = word[2:].replace("-", "_") if word.startswith("--") else ""
        if name not in takes_text:
            raise SystemExit(f"convert_archive.py: unknown option '{word}'")
        if takes_text[name]:
            if not words:
                raise SystemExit(f"convert_archive.py: option '{word}' takes a value")
            answers[name] = words.pop(0)
        else:
            answers[name] = True
    return answers


# Two files of one folder that differ only in their extension (quartz.raw, quartz.xrdml) would
# write one output: the first in the walk's order writes it, the others fail.
REPEATED = "ERROR OPENING OUTPUT DATA FILE: the output of an earlier file of the archive"


def jobs_of(archive, target, extension, options):
    outputs = set()
    for folder, folders, files in os.walk(archive):
        folders[:] = sorted(f for f in folders if not f.startswith("."))
        for name in sorted(files):
            if name.startswith("."):
                continue
            source = Path(folder) / name
            relative = source.relative_to(archive)
            output = Path(target) / relative.parent / (Path(name).stem + extension)
            refused = REPEATED if output in outputs else None
            outputs.add(output)
            yield str(relative), str(source), str(output), options, refused


def run(bag, scheduler, processes):
    if scheduler:
        from dask.distributed import Client, progress
        with Client(scheduler) as client:
            futures = client.compute(bag)
            progress(futures)
            return futures.result()
    from dask.diagnostics import ProgressBar
    with ProgressBar(out=sys.stderr):
        return bag.compute(scheduler="processes", num_workers=processes)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("archive", type=Path)
    parser.add_argument("target", type=Path)
    parser.add_argument("--to", required=True, metavar="FORMAT", help="the format to write")
    parser.add_argument("--from", dest="from_format", metavar="FORMAT",
                        help="the format of every input (default: told by each file)")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a Dask scheduler to run on (default: processes of this machine)")
    parser.add_argument("--processes", type=int, default=os.cpu_count(),
                        help="processes of this machine without --scheduler")
    parser.add_argument("--partition-size", type=int, default=64, metavar="FILES",
                        help="files handed to a worker at a time")
    arguments, answer_words = parser.parse_known_args()

    options = answers_of(answer_words)
    options["to_format"] = arguments.to
    if arguments.from_format:
        options["from_format"] = arguments.from_format
    jobs = list(jobs_of(arguments.archive, arguments.target, extension_of(arguments.to), options))
    if not jobs:
        print(f"convert_archive.py: no files in {arguments.archive}", file=sys.stderr)
        return 1
    partitions = max(1, -(-len(jobs) // arguments.partition_size))
    bag = dask.bag.from_sequence(jobs, npartitions=partitions).map(convert_one)
    results = run(bag, arguments.scheduler, arguments.processes)

    failures = collections.defaultdict(list)
    for relative, message in results:
        if message is not None:
            failures[message].append(relative)
    failed = sum(len(files) for files in failures.values())
    print(f"converted {len(results) - failed} of {len(results)} files into {arguments.target}")
    for message, files in sorted(failures.items(), key=lambda item: (-len(item[1]), item[0])):
        shown = ", ".join(files[:3]) + (", ..." if len(files) > 3 else "")
        print(f"{len(files):6d} failed: {message} ({shown})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
