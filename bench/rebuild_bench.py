#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Benchmark of hcbtool rebuild: trees grown by the built veltrim from
generated lists, then rebuilt balanced; reports the rebuild's wall time,
CPU time and peak memory, and the depth before and after.

    rebuild_bench.py --veltrim PATH --hcbtool PATH --measure PATH
                     [--work DIR] [--sizes 10000,100000,1000000] [--repeat 3]

Each tree is grown once (veltrim over a sorted and a random list); each
rebuild runs on a fresh copy of it, and the least time of the runs counts.
--results names the JSON file the figures go to (bench_rebuild writes
bench/results/rebuild.json, which docs/hcbtool.md and hcbtool(1) quote).
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def grow_tree(veltrim, work, lines, order):
    station = os.path.join(work, "grow-%d-%s" % (lines, order))
    tree = os.path.join(station, "SYSTEM", "KORVALD.HCB")
    if os.path.exists(tree):
        return tree
    shutil.rmtree(station, ignore_errors=True)
    os.makedirs(os.path.join(station, "SYSTEM"))
    subprocess.run([sys.executable, os.path.join(HERE, "make_list.py"), str(lines), order,
                    os.path.join(station, "SYSTEM", "KORVALD.HBB")], check=True)
    subprocess.run([veltrim], cwd=station, input=b"Y", stdout=subprocess.DEVNULL, check=True)
    return tree


def rebuild_once(measure, hcbtool, work, tree):
    station = os.path.join(work, "rebuild", "SYSTEM")
    shutil.rmtree(os.path.dirname(station), ignore_errors=True)
    os.makedirs(station)
    copy = os.path.join(station, "KORVALD.HCB")
    shutil.copyfile(tree, copy)
    os.sync()
    out = os.path.join(work, "rebuild.out")
    report = subprocess.run([measure, os.devnull, out, station, hcbtool, "rebuild", copy],
                            check=True, capture_output=True, text=True)
    wall, cpu, maxrss, code = report.stdout.split()
    if int(code) != 0:
        raise SystemExit("hcbtool rebuild ended with %s over %s" % (code, tree))
    with open(out) as text:
        return float(wall), float(cpu), int(maxrss), text.read()


def depths(report, which):
    """(mean, maximum) depth the rebuild's report gives before or after."""
    found = re.search(r"depth %s: average ([0-9.]+), maximum ([0-9]+)" % which, report)
    return float(found.group(1)), int(found.group(2))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--veltrim", required=True)
    parser.add_argument("--hcbtool", required=True)
    parser.add_argument("--measure", required=True)
    parser.add_argument("--work", default="/tmp/hcbtool-rebuild-bench")
    parser.add_argument("--sizes", default="10000,100000,1000000")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--results", help="the JSON file the figures go to")
    args = parser.parse_args()
    figures = {}
    os.makedirs(args.work, exist_ok=True)
    print("| lines | order | records | depth before (mean / max) | depth after | "
          "rebuild wall (cpu) | peak RSS |")
    print("|---|---|---|---|---|---|---|")
    for lines in [int(size) for size in args.sizes.split(",")]:
        for order in ("sorted", "random"):
            tree = grow_tree(os.path.abspath(args.veltrim), args.work, lines, order)
            runs = [rebuild_once(args.measure, os.path.abspath(args.hcbtool), args.work, tree)
                    for _ in range(args.repeat)]
            wall = min(run[0] for run in runs)
            cpu = min(run[1] for run in runs)
            peak = max(run[2] for run in runs)
            report = runs[-1][3]
            records = int(re.search(r"records: ([0-9]+) kept", report).group(1))
            before, after = depths(report, "before"), depths(report, "after")
            print("| {:,} | {} | {:,} | {:.2f} / {} | {:.2f} / {} | {:.3f} s ({:.3f}) | {:.1f} MiB |"
                  .format(lines, order, records, *before, *after, wall, cpu, peak / 1024.0))
            sys.stdout.flush()
            figures["%s_%d" % (order, lines)] = {
                "records": records, "mean_depth_before": before[0], "max_depth_before": before[1],
                "mean_depth_after": after[0], "max_depth_after": after[1], "wall_s": wall,
                "cpu_s": cpu, "peak_mib": peak / 1024.0}
    if args.results:
        with open(args.results, "w") as f:
            json.dump({"made_by": "cmake --build BUILD --target bench_rebuild",
                       "repeat": args.repeat, "runs": figures}, f, indent=1, sort_keys=True)
            f.write("\n")
        print("figures written to %s" % args.results)


if __name__ == "__main__":
    main()
