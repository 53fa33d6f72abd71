#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A tree of records the packed head cannot hold against a clean one: the
same random list merged into a tree grown by the Linux build (clean) and
into a copy of it whose every record keeps bytes that pack no more (odd):
a status of 1 in every other record, a byte behind the BBS's zero in the
rest (a status of 1 where the BBS fills its field).  Keys and links stay
as they are, so both runs do the same work.  Each pair of runs (after a
warm-up pair) gives the odd run's time over the clean one's: CPU time for
the Linux build, wall time for veltrim.exe under Wine; the figures are the
medians of those ratios.

    whole_bench.py --veltrim PATH --measure PATH [--wine PATH --veltrim-exe PATH]
                   [--work DIR] [--tree 200000] [--lines 50000] [--pairs 5]
                   [--results FILE]

--results writes bench/results/whole.json (quoted by docs/bench.md): under
"runs", linux and wine, each with clean_s, odd_s and odd_over_clean (median,
low, high, runs).
"""

import argparse
import datetime
import json
import os
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pace_bench  # noqa: E402

RECORD = 23
BBS_AT = 8
FIELD = 7


def odd_copy(clean, path):
    """clean's records with a status of 1 or a byte behind the BBS's zero."""
    data = bytearray(open(clean, "rb").read())
    for k in range(len(data) // RECORD):
        at = k * RECORD
        bbs = data[at + BBS_AT:at + BBS_AT + FIELD]
        if k % 2 == 0 or bbs.index(0) == FIELD - 1:
            data[at] = 1
        else:
            data[at + BBS_AT + FIELD - 1] = 0x7F
    with open(path, "wb") as f:
        f.write(data)


def figures(values):
    return {"median": round(statistics.median(values), 6), "low": round(min(values), 6),
            "high": round(max(values), 6), "runs": len(values)}


def compare(bench, program, wine, list_path, clean, odd, field):
    clean_s, odd_s = [], []
    for i in range(bench.args.pairs + 1):
        got_clean = bench.run(program, bench.station("clean", list_path, clean), 0, wine)
        got_odd = bench.run(program, bench.station("odd", list_path, odd), 0, wine)
        if i > 0:
            clean_s.append(got_clean[field])
            odd_s.append(got_odd[field])
    return {"clean_s": figures(clean_s), "odd_s": figures(odd_s),
            "odd_over_clean": figures([o / c for o, c in zip(odd_s, clean_s)])}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--veltrim", required=True, help="the Linux build")
    parser.add_argument("--measure", required=True, help="the built bench/measure.c")
    parser.add_argument("--wine", help="wine, to run --veltrim-exe")
    parser.add_argument("--veltrim-exe", help="the Windows build")
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "veltrim-whole"))
    parser.add_argument("--tree", type=int, default=200000, help="records of the tree")
    parser.add_argument("--lines", type=int, default=50000, help="lines of the list")
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--results", help="where to write the figures (JSON)")
    args = parser.parse_args()
    for name in ("veltrim", "measure", "veltrim_exe"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    if args.wine:
        args.wine = shutil.which(args.wine) or args.wine
    args.memory = None
    bench = pace_bench.Bench(args)
    clean = bench.equal_tree(args.tree)
    odd = os.path.join(bench.work, "trees", "odd_%d.hcb" % args.tree)
    odd_copy(clean, odd)
    list_path = bench.list_file(args.lines, "random")
    runs = {"linux": compare(bench, args.veltrim, False, list_path, clean, odd, 1)}
    print("Linux CPU, odd over clean: %.2f" % runs["linux"]["odd_over_clean"]["median"],
          flush=True)
    if args.wine and args.veltrim_exe:
        stop = bench.start_wine()
        try:
            runs["wine"] = compare(bench, args.veltrim_exe, True, list_path, clean, odd, 0)
        finally:
            stop()
        print("Wine wall, odd over clean: %.2f" % runs["wine"]["odd_over_clean"]["median"])
    if args.results:
        results = {"made_by": "cmake --build BUILD --target bench_whole",
                   "date": datetime.date.today().isoformat(), "cores": os.cpu_count(),
                   "method": "medians of %d pairs of runs in turn after a warm-up pair"
                   % args.pairs, "pairs": args.pairs, "tree_records": args.tree,
                   "list_lines": args.lines, "runs": runs}
        with open(args.results, "w") as f:
            json.dump(results, f, indent=1, sort_keys=True)
            f.write("\n")


if __name__ == "__main__":
    main()
