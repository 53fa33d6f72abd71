#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What veltrim writes into the tree file, and what its run costs a line,
against the tree it leaves.

    writes_bench.py --veltrim PATH --measure PATH [--work DIR]
                    [--sizes 1000000,3000000] [--orders random,sorted]
                    [--trees none,equal] [--results FILE]

For each size, random and sorted lists (bench/make_list.py), merged into
no tree and into a tree of as many records (grown by veltrim from another
random list of as many lines, as bench/pace_bench.py grows it):

  - one run under strace: the bytes of every pwrite64 into the tree file
    (the descriptor its open returned) and their number, and the journal's
    largest size (the furthest byte a pwrite64 into KORVALD.HCJ reached);
  - one run without it, started by bench/measure.c --io: CPU time, wall
    time, peak resident memory, and the device's bytes from /proc/PID/io
    (write_bytes, and cancelled_write_bytes: the passes' buckets and the
    lists removed before the disk wrote them);
  - the bytes of the passes' new lists (KORVALD.HBN) from the same trace,
    each in whole pages of 4 KiB: the run's write_bytes, less the cancelled
    ones and those of the lists, is what the tree and its journal cost the
    device (its pages are counted each time a write makes one dirty again
    after a sync).

--results writes the figures as JSON (bench/results/writes.json, quoted by
docs/bench.md and checked by tests/figures): made_by, date, cores, and
under "runs" one entry a case, ORDER_LINES_TREE (tree none or equal):
lines, records, tree_bytes (the tree's final size), tree_written (bytes
written into it), tree_written_over_size, tree_writes (calls),
journal_most_bytes, device_write_bytes, device_cancelled_bytes,
device_list_bytes (the new lists' pages), device_tree_bytes (the run's net
bytes less the lists'), device_tree_over_size, cpu_s, cpu_us_per_line,
wall_s, peak_mib and peak_budget_mib (4 MiB and 16 bytes a record of the
tree, at most 64 MiB).
"""

import argparse
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pace_bench  # noqa: E402  (its lists, trees and stations)

MIB = 1024 * 1024


class Writes(pace_bench.Bench):
    def measured(self, station, expect):
        """(cpu s, wall s, peak KiB, write_bytes, cancelled_write_bytes) of one run."""
        out = station + ".out"
        report = subprocess.run([self.args.measure, "--io", self.keys[b"Y"], out, station,
                                 self.args.veltrim], check=True, capture_output=True, text=True)
        wall, cpu, peak, code, written, cancelled = report.stdout.split()
        if int(code) != expect:
            raise SystemExit("veltrim ended with %s in %s" % (code, station))
        return float(cpu), float(wall), int(peak), int(written), int(cancelled)

    def traced(self, station):
        """(bytes written into the tree, pwrite64 calls into it, the journal's
        largest size, the pages of the new lists) of one run under strace."""
        trace = station + ".strace"
        with open(self.keys[b"Y"], "rb") as key, open(station + ".out", "wb") as out:
            subprocess.run(["strace", "-f", "-o", trace, "-e", "trace=openat,close,pwrite64",
                            "-e", "signal=none", self.args.veltrim], cwd=station, stdin=key,
                           stdout=out, check=True)
        names = {}
        tree_bytes, tree_calls, journal_most = 0, 0, 0
        list_ends = {}  # the new lists' lengths, by the descriptor's open
        opened = re.compile(r'openat\([^"]*"([^"]*)".*\)\s+= (\d+)')
        closed = re.compile(r"close\((\d+)\)")
        written = re.compile(r"pwrite64\((\d+),.*, (\d+)\)\s+= (\d+)")
        with open(trace, errors="replace") as lines:
            for line in lines:
                match = opened.search(line)
                if match:
                    names[match.group(2)] = os.path.basename(match.group(1)).upper()
                    if names[match.group(2)] == "KORVALD.HBN":
                        names[match.group(2)] += " %d" % len(list_ends)
                        list_ends[names[match.group(2)]] = 0
                    continue
                match = closed.search(line)
                if match:
                    names.pop(match.group(1), None)
                    continue
                match = written.search(line)
                if not match:
                    continue
                name = names.get(match.group(1))
                count = int(match.group(3))
                if name == "KORVALD.HCB":
                    tree_bytes += count
                    tree_calls += 1
                elif name == "KORVALD.HCJ":
                    journal_most = max(journal_most, int(match.group(2)) + count)
                elif name in list_ends:
                    list_ends[name] = max(list_ends[name], int(match.group(2)) + count)
        os.remove(trace)
        list_pages = sum((end + 4095) // 4096 * 4096 for end in list_ends.values())
        return tree_bytes, tree_calls, journal_most, list_pages

    def tree_of(self, tree_name, lines):
        return self.equal_tree(lines) if tree_name == "equal" else None

    def case(self, lines, order, tree_name):
        list_path = self.list_file(lines, order)
        tree = self.tree_of(tree_name, lines)
        station = self.station("writes", list_path, tree)
        tree_written, tree_writes, journal_most, list_pages = self.traced(station)
        tree_path = os.path.join(station, "SYSTEM", "KORVALD.HCB")
        tree_bytes = os.path.getsize(tree_path)
        records = tree_bytes // 23
        cpu, wall, peak, device, cancelled = self.measured(
            self.station("writes", list_path, tree), 0)
        device_tree = device - cancelled - list_pages
        budget = min(4 + 16 * records / MIB, 64)
        figures = {
            "lines": lines, "records": records, "tree_bytes": tree_bytes,
            "tree_written": tree_written,
            "tree_written_over_size": round(tree_written / tree_bytes, 4),
            "tree_writes": tree_writes, "journal_most_bytes": journal_most,
            "device_write_bytes": device, "device_cancelled_bytes": cancelled,
            "device_list_bytes": list_pages, "device_tree_bytes": device_tree,
            "device_tree_over_size": round(device_tree / tree_bytes, 4),
            "cpu_s": round(cpu, 3), "cpu_us_per_line": round(cpu / lines * 1e6, 3),
            "wall_s": round(wall, 3), "peak_mib": round(peak / 1024, 2),
            "peak_budget_mib": round(budget, 2),
        }
        self.figures["%s_%d_%s" % (order, lines, tree_name)] = figures
        print("\t".join("%s=%s" % item for item in
                        [("case", "%s_%d_%s" % (order, lines, tree_name))] +
                        sorted(figures.items())), flush=True)

    def measure_all(self):
        for lines in [int(n) for n in self.args.sizes.split(",")]:
            for order in self.args.orders.split(","):
                for tree_name in self.args.trees.split(","):
                    self.case(lines, order, tree_name)
        shutil.rmtree(os.path.join(self.work, "station_writes"), ignore_errors=True)

    def write(self, path):
        results = {"made_by": "cmake --build BUILD --target bench_writes",
                   "date": datetime.date.today().isoformat(), "cores": os.cpu_count(),
                   "runs": self.figures}
        if os.path.exists(path):
            # Sizes measured alone (--sizes 10000000) join those already there.
            with open(path) as f:
                kept = json.load(f).get("runs", {})
            kept.update(self.figures)
            results["runs"] = kept
        with open(path, "w") as f:
            json.dump(results, f, indent=1, sort_keys=True)
            f.write("\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--veltrim", required=True, help="the Linux build")
    parser.add_argument("--measure", required=True, help="the built bench/measure.c")
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "veltrim-writes"))
    parser.add_argument("--sizes", default="1000000,3000000")
    parser.add_argument("--orders", default="random,sorted")
    parser.add_argument("--trees", default="none,equal")
    parser.add_argument("--results", help="where to write the figures (JSON)")
    args = parser.parse_args()
    args.veltrim = os.path.abspath(args.veltrim)
    args.measure = os.path.abspath(args.measure)
    args.memory = args.wine = None  # what pace_bench's runs look at
    bench = Writes(args)
    bench.measure_all()
    if args.results:
        bench.write(args.results)


if __name__ == "__main__":
    main()
