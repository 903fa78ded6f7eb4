"""The reading of a file from Python, timed (bench/python_read.sh runs it).

    python_read.py FILE RUNS           the median seconds of RUNS kavit.read(FILE), and points
    python_read.py --threads FILE...   four files read one after the other, then on four threads
                                       at once: the median seconds of each, of 15 rounds
"""
import statistics
import sys
import threading
import time

import kavit


def timed(call):
    begin = time.perf_counter()
    call()
    return time.perf_counter() - begin


def in_turn(files):
    for name in files:
        kavit.read(name)


def on_threads(files):
    threads = [threading.Thread(target=kavit.read, args=(name,)) for name in files]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


def main():
    if sys.argv[1] == "--threads":
        files = sys.argv[2:]
        turns, together = [], []
        for _ in range(15):
            turns.append(timed(lambda: in_turn(files)))
            together.append(timed(lambda: on_threads(files)))
        print(f"{statistics.median(turns):.6f} {statistics.median(together):.6f}")
        return
    name, runs = sys.argv[1], int(sys.argv[2])
    points = len(kavit.read(name))
    seconds = [timed(lambda: kavit.read(name)) for _ in range(runs)]
    print(f"{statistics.median(seconds):.9f} {points}")


if __name__ == "__main__":
    main()
