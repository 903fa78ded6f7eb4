"""The reading of a file from Python, timed (bench/python_read.sh runs it).

    python_read.py FILE RUNS           the median seconds of RUNS kavit.read(FILE), and points
    python_read.py --threads FILE...   the files read one after the other, then on a pool of as
                                       many threads at once: the median seconds of each, of 41
                                       rounds (after 3 to warm up)
"""
import statistics
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import kavit


def timed(call):
    begin = time.perf_counter()
    call()
    return time.perf_counter() - begin


def in_turn(files):
    for name in files:
        kavit.read(name)


def on_threads(pool, files):
    list(pool.map(kavit.read, files))


def main():
    if sys.argv[1] == "--threads":
        files = sys.argv[2:]
        # A pool kept from round to round, as a program that reads many files keeps one.
        with ThreadPoolExecutor(len(files)) as pool:
            for _ in range(3):
                in_turn(files)
                on_threads(pool, files)
            turns, together = [], []
            for _ in range(41):
                turns.append(timed(lambda: in_turn(files)))
                together.append(timed(lambda: on_threads(pool, files)))
        print(f"{statistics.median(turns):.6f} {statistics.median(together):.6f}")
        return
    name, runs = sys.argv[1], int(sys.argv[2])
    points = len(kavit.read(name))
    seconds = [timed(lambda: kavit.read(name)) for _ in range(runs)]
    print(f"{statistics.median(seconds):.9f} {points}")


if __name__ == "__main__":
    main()
