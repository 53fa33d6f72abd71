#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""veltrim.exe under Wine against the Linux veltrim, in pairs: for each list
(generated as run_bench.py generates them), PAIRS rounds of one Linux run
and one Wine run, each in a fresh station with the key Y, timed by
bench/measure.c; the figures are the medians of each side's wall times and
their ratio, and Wine's peak resident memory.  A run answered N gives the
cost of Wine's start.

    wine_bench.py --veltrim PATH --exe PATH --measure PATH [--work DIR]
                  [--sizes 100000,1000000] [--pairs 5] [--results FILE]

Wine gets a prefix of its own in the work directory, with its server kept
running from before the first run to after the last.  --results names the
JSON file the figures go to (bench_wine writes bench/results/wine.json,
which docs/bench.md quotes).
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_bench  # noqa: E402


def wine_environment(prefix):
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", LC_ALL="C.UTF-8")
    env.pop("TMPDIR", None)  # Wine would look for its server beneath it
    return env


def timed_run(command, work, source, key=b"Y"):
    """(wall seconds, peak MiB) of one run in a fresh station."""
    station = run_bench.fresh_station(work, source)
    key_file = os.path.join(work, "key")
    with open(key_file, "wb") as f:
        f.write(key)
    report = subprocess.run([command[0], key_file, os.path.join(work, "console.out"), station]
                            + command[1:], check=True, capture_output=True, text=True)
    wall, _, maxrss, code = report.stdout.split()
    if int(code) != 0:
        raise SystemExit("%s ended with %s over %s" % (command[-1], code, source))
    return float(wall), int(maxrss) / 1024


def paired(linux, wine, work, source, pairs, key=b"Y"):
    linux_walls, wine_walls, wine_peaks = [], [], []
    for _ in range(pairs):
        linux_walls.append(timed_run(linux, work, source, key)[0])
        wall, peak = timed_run(wine, work, source, key)
        wine_walls.append(wall)
        wine_peaks.append(peak)
    linux_median = statistics.median(linux_walls)
    wine_median = statistics.median(wine_walls)
    return {"linux_wall_s": linux_median, "wine_wall_s": wine_median,
            "ratio": wine_median / linux_median, "wine_peak_mib": max(wine_peaks)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--veltrim", required=True, help="the Linux veltrim")
    parser.add_argument("--exe", required=True, help="veltrim.exe")
    parser.add_argument("--measure", required=True, help="the built bench/measure.c")
    parser.add_argument("--wine", default=shutil.which("wine") or "wine")
    parser.add_argument("--work", default="/tmp/veltrim-wine-bench")
    parser.add_argument("--sizes", default="100000,1000000")
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--results", help="the JSON file the figures go to")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    prefix = os.path.join(work, "wine-prefix")
    os.makedirs(prefix, exist_ok=True)
    env = wine_environment(prefix)
    os.environ.clear()
    os.environ.update(env)
    server = shutil.which("wineserver") or "wineserver"
    subprocess.run([server, "-p"], check=True)
    subprocess.run([args.wine, "cmd", "/c", "exit"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    linux = [os.path.abspath(args.measure), os.path.abspath(args.veltrim)]
    wine = [os.path.abspath(args.measure), args.wine, os.path.abspath(args.exe)]
    runs = {}
    try:
        lists = [int(n) for n in args.sizes.split(",")]
        start_list = run_bench.list_file(work, lists[0], "random")
        runs["answered_n"] = paired(linux, wine, work, start_list, args.pairs, key=b"N")
        print("answered N: %(linux_wall_s).3f s, Wine %(wine_wall_s).3f s" % runs["answered_n"])
        for lines in lists:
            source = run_bench.list_file(work, lines, "random")
            figures = paired(linux, wine, work, source, args.pairs)
            runs["random_%d" % lines] = figures
            print("%d random lines: Linux %.3f s, Wine %.3f s, %.2f times; Wine's peak %.1f MiB"
                  % (lines, figures["linux_wall_s"], figures["wine_wall_s"], figures["ratio"],
                     figures["wine_peak_mib"]), flush=True)
    finally:
        subprocess.run([server, "-k"])
    if args.results:
        with open(args.results, "w") as f:
            json.dump({"made_by": "cmake --build BUILD --target bench_wine",
                       "method": "medians of %d pairs of wall times" % args.pairs,
                       "pairs": args.pairs, "cores": os.cpu_count(),
                       "date": time.strftime("%Y-%m-%d", time.gmtime()), "runs": runs},
                      f, indent=1, sort_keys=True)
            f.write("\n")
        print("figures written to %s" % args.results)


if __name__ == "__main__":
    main()
