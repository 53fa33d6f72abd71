#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How veltrim keeps pace: veltrim.exe under Wine against the Linux build
(wall time), the Linux build against the in-memory build of the same work
(CPU time), and the system calls and bytes a call of the passes on Linux.
Each comparison runs the two programs in turn, A B A B ..., after one
warm-up pair, and takes the median of the ratios pair by pair, so that a
machine whose speed drifts moves both sides of a pair alike.

    pace_bench.py --veltrim PATH --memory PATH --measure PATH
                  [--wine PATH --veltrim-exe PATH] [--work DIR]
                  [--sizes 100000,1000000] [--pairs 7] [--results FILE]

Every case is measured twice: the whole run, and the passes alone, for
which SYSTEM/KORVALD.HCB is one record whose links lead past its end, so
that each program ends with "KORVALD.HCB file is damaged." at the
conversion's first line, right after its third pass.  Wine against
Linux is measured a third time over a run answered N at the prompt, which
opens nothing: the cost of starting the program.  The tree of "equal"
cases is grown by the Linux build from another list of as many lines.
Stations are made afresh before each run and are not timed: bench/measure.c
times the program alone.

--results writes the figures as JSON (bench/results/pace.json, quoted by
docs/bench.md and docs/windows.md and checked by tests/figures): made_by,
date, cores, pairs, and under "runs" one entry a case, named
ORDER_LINES_TREE_PART (order sorted or random; tree none or equal; part
run, passes or start), whose figures each hold median, low and high (the
least and the most of the runs or pairs) and runs: linux_wall_s,
wine_wall_s, wine_over_linux_wall; veltrim_cpu_s, memory_cpu_s,
veltrim_over_memory_cpu, veltrim_peak_mib (the Linux build's peak resident
memory) and peak_budget_mib (4 MiB and 16 bytes a record of the tree it
leaves); calls_per_line, bytes_per_read and bytes_per_write (strace).  A
figure of one run or one sum has median, low and high alike.
"""

import argparse
import datetime
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


class Bench:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        os.makedirs(self.work, exist_ok=True)
        self.keys = {}
        for answer in (b"Y", b"N"):
            self.keys[answer] = os.path.join(self.work, "key_" + answer.decode())
            with open(self.keys[answer], "wb") as f:
                f.write(answer)
        self.figures = {}

    # ---- Lists, trees, stations ----------------------------------------------

    def list_file(self, lines, order, seed=None):
        name = "%s_%d%s.hbb" % (order, lines, "" if seed is None else "_seed%d" % seed)
        path = os.path.join(self.work, "lists", name)
        if not os.path.exists(path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            command = [sys.executable, os.path.join(HERE, "make_list.py"), str(lines), order, path]
            if seed is not None:
                command += ["--seed", str(seed)]
            subprocess.check_call(command)
        return path

    def equal_tree(self, lines):
        """A tree grown by the Linux build from another random list of as many lines."""
        path = os.path.join(self.work, "trees", "tree_%d.hcb" % lines)
        if not os.path.exists(path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            station = self.station("grow", self.list_file(lines, "random", seed=7), None)
            self.run(self.args.veltrim, station, expect=0)
            shutil.copyfile(os.path.join(station, "SYSTEM", "KORVALD.HCB"), path)
        return path

    def station(self, name, list_path, tree):
        """A fresh station: the list linked in (no run writes into the list's own
        file), the tree copied, or for "passes" a one-record tree whose links
        lead past its end: the run opens it before the passes and stops as
        the conversion meets the damage, having written nothing into it."""
        station = os.path.join(self.work, "station_" + name)
        shutil.rmtree(station, ignore_errors=True)
        os.makedirs(os.path.join(station, "SYSTEM"))
        os.link(list_path, os.path.join(station, "SYSTEM", "KORVALD.HBB"))
        target = os.path.join(station, "SYSTEM", "KORVALD.HCB")
        if tree == "passes":
            record = b"\0A\0\0\0\0\0\0" + b"\0" * 7 + (0x7FFFFF00).to_bytes(4, "little") * 2
            with open(target, "wb") as f:
                f.write(record)
        elif tree is not None:
            shutil.copyfile(tree, target)
        return station

    # ---- Runs ----------------------------------------------------------------

    def run(self, program, station, expect, wine=False, key=b"Y"):
        """(wall s, cpu s, peak KiB) of one run by bench/measure.c, its exit code checked."""
        command = [self.args.wine, program] if wine else [program]
        out = station + ".out"
        report = subprocess.run([self.args.measure, self.keys[key], out, station] + command,
                                check=True, capture_output=True, text=True,
                                env=self.environment(wine))
        wall, cpu, peak, code = report.stdout.split()
        if int(code) != expect:
            raise SystemExit("%s ended with %s in %s" % (program, code, station))
        if expect == 1 and program != self.args.memory:  # the in-memory build prints nothing
            with open(out, "rb") as f:
                if not f.read().endswith(b"KORVALD.HCB file is damaged.\r\n"):
                    raise SystemExit("%s did not end after its passes" % program)
        return float(wall), float(cpu), int(peak)

    def environment(self, wine):
        env = dict(os.environ)
        if wine:
            # Wine would look for its server beneath TMPDIR and start another.
            env.pop("TMPDIR", None)
            env.update(WINEPREFIX=os.path.join(self.work, "wine-prefix"), WINEDEBUG="-all")
        return env

    def pairs(self, a, b, list_path, tree, expect, a_wine=False, key=b"Y"):
        """The runs of a and b in turn: lists of (wall, cpu, peak), the first pair a
        warm-up."""
        runs_a, runs_b = [], []
        for i in range(self.args.pairs + 1):
            got_a = self.run(a, self.station("a", list_path, tree), expect, a_wine, key)
            got_b = self.run(b, self.station("b", list_path, tree), expect, False, key)
            if i > 0:
                runs_a.append(got_a)
                runs_b.append(got_b)
        return runs_a, runs_b

    # ---- Figures ---------------------------------------------------------------

    def add(self, figure, lines, order, tree, part, values, digits):
        """Keeps a figure (its median, least and most of the values) and shows it."""
        def kept(value):
            return int(round(value)) if digits == 0 else round(value, 6)
        entry = {"median": kept(statistics.median(values)), "low": kept(min(values)),
                 "high": kept(max(values)), "runs": len(values)}
        self.figures.setdefault("%s_%d_%s_%s" % (order, lines, tree, part), {})[figure] = entry
        shown = ["%.*f" % (digits, v) for v in (entry["median"], entry["low"], entry["high"])]
        print("\t".join([figure, str(lines), order, tree, part] + shown + [str(len(values))]),
              flush=True)

    def compare(self, names, a, b, lines, order, tree_name, part, field, a_wine=False):
        list_path = self.list_file(lines, order)
        if part == "passes":
            tree = "passes"
        elif tree_name == "equal":
            tree = self.equal_tree(lines)
        else:
            tree = None
        expect = 1 if part == "passes" else 0
        key = b"N" if part == "start" else b"Y"
        runs_a, runs_b = self.pairs(a, b, list_path, tree, expect, a_wine, key)
        a_values = [r[field] for r in runs_a]
        b_values = [r[field] for r in runs_b]
        self.add(names[0], lines, order, tree_name, part, a_values, 3)
        self.add(names[1], lines, order, tree_name, part, b_values, 3)
        self.add(names[2], lines, order, tree_name, part,
                 [x / y for x, y in zip(a_values, b_values)], 2)
        if not a_wine and part == "run":
            # veltrim's peak memory against its budget: 4 MiB and 16 bytes a record of
            # the tree it leaves (docs/bench.md).
            tree_bytes = os.path.getsize(os.path.join(self.work, "station_a", "SYSTEM",
                                                      "KORVALD.HCB"))
            self.add("veltrim_peak_mib", lines, order, tree_name, part,
                     [r[2] / 1024 for r in runs_a], 2)
            self.add("peak_budget_mib", lines, order, tree_name, part,
                     [4 + 16 * (tree_bytes // 23) / 2**20], 2)

    def pass_calls(self, lines, order):
        """System calls a line and bytes a read and a write of the passes, by strace."""
        station = self.station("calls", self.list_file(lines, order), "passes")
        trace = os.path.join(self.work, "passes.strace")
        with open(self.keys[b"Y"], "rb") as key, open(station + ".out", "wb") as out:
            subprocess.run(["strace", "-f", "-o", trace, self.args.veltrim], cwd=station,
                           stdin=key, stdout=out, check=False)
        calls, read_bytes, reads, write_bytes, writes = 0, 0, 0, 0, 0
        for line in open(trace, errors="replace"):
            call = re.match(r"(?:\d+\s+)?(\w+)\(", line)
            if not call:
                continue
            calls += 1
            done = re.search(r"= (\d+)\s*$", line)
            if call.group(1) == "pread64" and done:
                reads, read_bytes = reads + 1, read_bytes + int(done.group(1))
            if call.group(1) == "pwrite64" and done:
                writes, write_bytes = writes + 1, write_bytes + int(done.group(1))
        self.add("calls_per_line", lines, order, "none", "passes", [calls / lines], 4)
        self.add("bytes_per_read", lines, order, "none", "passes", [read_bytes / reads], 0)
        self.add("bytes_per_write", lines, order, "none", "passes", [write_bytes / writes], 0)

    def start_wine(self):
        prefix = os.path.join(self.work, "wine-prefix")
        os.makedirs(prefix, exist_ok=True)
        env = self.environment(True)
        wineserver = os.path.join(os.path.dirname(self.args.wine), "wineserver")
        subprocess.run([wineserver, "-p"], env=env, check=True)
        subprocess.run([self.args.wine, "cmd", "/c", "exit"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return lambda: subprocess.run([wineserver, "-k"], env=env, check=False)

    def measure_all(self):
        sizes = [int(n) for n in self.args.sizes.split(",")]
        for lines in sizes:
            for order in ("sorted", "random"):
                for part in ("run", "passes"):
                    self.compare(("veltrim_cpu_s", "memory_cpu_s", "veltrim_over_memory_cpu"),
                                 self.args.veltrim, self.args.memory, lines, order, "none", part, 1)
                self.pass_calls(lines, order)
        if not (self.args.wine and self.args.veltrim_exe):
            return
        stop = self.start_wine()
        try:
            for lines in sizes:
                for tree, part in (("none", "run"), ("equal", "run"), ("none", "passes"),
                                   ("none", "start")):
                    self.compare(("wine_wall_s", "linux_wall_s", "wine_over_linux_wall"),
                                 self.args.veltrim_exe, self.args.veltrim, lines, "random", tree,
                                 part, 0, a_wine=True)
        finally:
            stop()

    def write(self, path):
        results = {
            "made_by": "cmake --build BUILD --target bench_pace",
            "date": datetime.date.today().isoformat(),
            "cores": os.cpu_count(),
            "method": "medians of %d pairs of runs in turn after a warm-up pair" % self.args.pairs,
            "pairs": self.args.pairs,
            "runs": self.figures,
        }
        with open(path, "w") as f:
            json.dump(results, f, indent=1, sort_keys=True)
            f.write("\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--veltrim", required=True, help="the Linux build")
    parser.add_argument("--memory", required=True, help="the in-memory build (veltrim_memory)")
    parser.add_argument("--measure", required=True, help="the built bench/measure.c")
    parser.add_argument("--wine", help="wine, to run --veltrim-exe")
    parser.add_argument("--veltrim-exe", help="the Windows build")
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "veltrim-pace"))
    parser.add_argument("--sizes", default="100000,1000000")
    parser.add_argument("--pairs", type=int, default=7)
    parser.add_argument("--results", help="where to write the figures (JSON)")
    args = parser.parse_args()
    for name in ("veltrim", "memory", "measure", "veltrim_exe"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    if args.wine:
        args.wine = shutil.which(args.wine) or args.wine
    bench = Bench(args)
    bench.measure_all()
    if args.results:
        bench.write(args.results)


if __name__ == "__main__":
    main()
