#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the built veltrim end to end over generated lists and reports what
it costs: wall time, peak memory (maxrss from wait4, through measure.c), system calls per merged
line, the depth of the tree it builds, and the share of the run that goes to
printing the progress.

    run_bench.py --veltrim PATH --measure PATH [--quiet PATH] [--memory PATH]
                 [--work DIR] [--sizes 10000,...] [--repeat N]

--memory names the in-memory build of the same work (bench/memory_layer.cpp:
the list read whole, buckets and tree in memory, the tree written once, no
console output, no fsync).  It runs in the same measurement, beside veltrim,
and the table gives veltrim's CPU time (user + system) and wall time as
multiples of its own.

--plain names the same work written plainly for the benchmark
(bench/plain_insert.cpp: the passes over vectors, the tree a byte vector,
written once), the floor's floor: the table gives the in-memory build's CPU
time as a multiple of its own, and the run stops if their trees differ.

--quiet names a build of veltrim whose console output is discarded inside
the program (bench/quiet_console.cpp).  The share of printing is given from
the instructions executed (perf stat; the same in every run) and from the
times; the two builds are optimised separately, so their times also differ
by code layout, and the instruction count is the figure to go by.
Each timing is the least of --repeat runs.  Lists are generated once into
the work directory and reused.

--results names the JSON file the figures go to (bench_run writes
bench/results/veltrim.json, which the documents quote and
tests/figures/check_figures.py compares them with).
"""

import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MEASURE = None  # the built bench/measure.c, set from --measure


def list_file(work, lines, order):
    path = os.path.join(work, "lists", "%s_%d.hbb" % (order, lines))
    if not os.path.exists(path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.check_call([sys.executable, os.path.join(HERE, "make_list.py"),
                               str(lines), order, path])
    return path


def fresh_station(work, source):
    station = os.path.join(work, "station")
    shutil.rmtree(station, ignore_errors=True)
    os.makedirs(os.path.join(station, "SYSTEM"))
    shutil.copyfile(source, os.path.join(station, "SYSTEM", "KORVALD.HBB"))
    os.sync()
    return station


def run_once(program, station, stdout_path, command_prefix=(), measure=None):
    """(wall seconds, cpu seconds, maxrss KiB, exit code) of one run with the key Y.

    With measure (bench/measure.c) the run is started by that small launcher,
    whose peak is the one reported; without it, by this script."""
    with tempfile.NamedTemporaryFile() as key:
        key.write(b"Y")
        key.flush()
        if measure:
            report = subprocess.run([measure, key.name, os.path.abspath(stdout_path), station,
                                     program], check=True, capture_output=True, text=True)
            wall, cpu, maxrss, code = report.stdout.split()
            return float(wall), float(cpu), int(maxrss), int(code)
        with open(key.name, "rb") as keys, open(stdout_path, "wb") as out:
            start = time.perf_counter()
            child = subprocess.run(list(command_prefix) + [program], cwd=station, stdin=keys,
                                   stdout=out, stderr=subprocess.DEVNULL)
            return time.perf_counter() - start, 0.0, 0, child.returncode


def timed(program, work, source, stdout_path, repeat):
    """Least wall and cpu seconds of the runs (the least disturbed by other work on the
    machine), highest maxrss, and the station of the last run."""
    walls, cpus, peak = [], [], 0
    for _ in range(repeat):
        station = fresh_station(work, source)
        wall, cpu, maxrss, code = run_once(program, station, stdout_path, measure=MEASURE)
        if code != 0:
            raise SystemExit("veltrim ended with %d over %s" % (code, source))
        walls.append(wall)
        cpus.append(cpu)
        peak = max(peak, maxrss)
    return min(walls), min(cpus), peak, station


EVENTS = ("instructions", "raw_syscalls:sys_enter")


def count_events(program, work, source, stdout_path):
    """Instructions and system calls of one run (perf stat), or, without
    perf, the system calls alone (strace -c)."""
    station = fresh_station(work, source)
    report = os.path.join(work, "events.txt")
    if shutil.which("perf"):
        prefix = ["perf", "stat", "-x", ",", "-o", report, "-e", ",".join(EVENTS)]
        if run_once(program, station, stdout_path, prefix)[3] == 0:
            counts = {}
            for line in open(report):
                fields = line.split(",")
                if len(fields) > 2 and fields[2] in EVENTS and fields[0].isdigit():
                    counts[fields[2]] = int(fields[0])
            if "raw_syscalls:sys_enter" in counts:
                return counts
        station = fresh_station(work, source)
    run_once(program, station, stdout_path, ["strace", "-f", "-c", "-o", report])
    for line in open(report):
        if line.strip().endswith("total"):
            return {"raw_syscalls:sys_enter": int(line.split()[3])}
    return {"raw_syscalls:sys_enter": -1}


def tree_depths(path):
    """(records reached, mean depth, max depth) of the tree file."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 23:
        return 0, 0.0, 0
    reached, depth_sum, deepest = 0, 0, 0
    stack = [(0, 1)]
    while stack:
        at, depth = stack.pop()
        reached += 1
        depth_sum += depth
        deepest = max(deepest, depth)
        left, right = struct.unpack_from("<ii", data, at + 15)
        for link in (left, right):
            if link != -1:
                stack.append((link, depth + 1))
    return reached, depth_sum / reached, deepest


def measure(args, lines, order):
    source = list_file(args.work, lines, order)
    out_file = os.path.join(args.work, "console.out")
    to_file, cpu_file, peak, station = timed(args.veltrim, args.work, source, out_file,
                                             args.repeat)
    printed = os.path.getsize(out_file)
    records, mean_depth, max_depth = tree_depths(os.path.join(station, "SYSTEM", "KORVALD.HCB"))
    to_null, cpu_null, peak_null, _ = timed(args.veltrim, args.work, source, os.devnull,
                                            args.repeat)
    row = {"lines": lines, "order": order, "to_file": to_file, "to_null": to_null,
           "cpu_file": cpu_file, "cpu_null": cpu_null,
           "peak_kib": max(peak, peak_null), "printed": printed, "records": records,
           "mean_depth": mean_depth, "max_depth": max_depth,
           "events": count_events(args.veltrim, args.work, source, out_file)}
    row["syscalls"] = row["events"]["raw_syscalls:sys_enter"]
    if args.memory:
        row["memory"], row["cpu_memory"], _, memory_station = timed(
            args.memory, args.work, source, os.devnull, args.repeat)
        memory_tree = read_tree(memory_station)
        if args.plain:
            row["plain"], row["cpu_plain"], _, plain_station = timed(
                args.plain, args.work, source, os.devnull, args.repeat)
            if read_tree(plain_station) != memory_tree:
                raise SystemExit("the plain insertion's tree differs over %s" % source)
        row["memory_syscalls"] = count_events(args.memory, args.work, source,
                                              os.devnull)["raw_syscalls:sys_enter"]
    if args.quiet:
        row["quiet"], row["cpu_quiet"], _, _ = timed(args.quiet, args.work, source, os.devnull,
                                                     args.repeat)
        row["quiet_events"] = count_events(args.quiet, args.work, source, os.devnull)
    return row


def read_tree(station):
    with open(os.path.join(station, "SYSTEM", "KORVALD.HCB"), "rb") as f:
        return f.read()


def share(row, event):
    """The part of an event count that the printing accounts for, or None."""
    normal, quiet = row["events"].get(event), row.get("quiet_events", {}).get(event)
    return (normal - quiet) / normal if normal and quiet else None


def table(rows, quiet, memory=False):
    head = ("| lines | order | wall (cpu), console to file | wall (cpu), to /dev/null | peak RSS |"
            " syscalls / merged line | tree records | depth mean / max | console bytes |")
    rule = "|---|---|---|---|---|---|---|---|---|"
    if quiet:
        head += (" wall (cpu), build without printing | printing share: wall (cpu) |"
                 " printing share: instructions |")
        rule += "---|---|---|"
    if memory:
        head += (" in-memory build: wall (cpu) | its syscalls / line |"
                 " veltrim / in-memory: cpu (wall) |")
        rule += "---|---|---|"
    if rows and "plain" in rows[0]:
        head += " plain insertion: wall (cpu) | in-memory / plain: cpu |"
        rule += "---|---|"
    text = [head, rule]
    for r in rows:
        cells = [f"{r['lines']:,}", r["order"], "%.3f s (%.3f)" % (r["to_file"], r["cpu_file"]),
                 "%.3f s (%.3f)" % (r["to_null"], r["cpu_null"]),
                 "%.2f MiB" % (r["peak_kib"] / 1024), "%.2f" % (r["syscalls"] / r["lines"]),
                 f"{r['records']:,}", "%.1f / %d" % (r["mean_depth"], r["max_depth"]),
                 f"{r['printed']:,}"]
        if quiet:
            share_wall = (r["to_file"] - r["quiet"]) / r["to_file"]
            cpu_share = (r["cpu_file"] - r["cpu_quiet"]) / r["cpu_file"]
            counted = [share(r, "instructions")]
            cells += ["%.3f s (%.3f)" % (r["quiet"], r["cpu_quiet"]),
                      "%.1f %% (%.1f %%)" % (100 * share_wall, 100 * cpu_share),
                      " / ".join("-" if c is None else "%.1f %%" % (100 * c) for c in counted)]
        if memory:
            cells += ["%.3f s (%.3f)" % (r["memory"], r["cpu_memory"]),
                      "%.2f" % (r["memory_syscalls"] / r["lines"]),
                      "%.2f (%.2f)" % (r["cpu_file"] / r["cpu_memory"], r["to_file"] / r["memory"])]
        if "plain" in r:
            cells += ["%.3f s (%.3f)" % (r["plain"], r["cpu_plain"]),
                      "%.2f" % (r["cpu_memory"] / r["cpu_plain"])]
        text.append("| " + " | ".join(cells) + " |")
    return "\n".join(text) + "\n"


def results(rows, repeat):
    """The figures of the rows, for the documents: one entry per list,
    ORDER_LINES, with the times in seconds and the memory in MiB."""
    runs = {}
    for r in rows:
        run = {"wall_s": r["to_file"], "cpu_s": r["cpu_file"], "wall_to_null_s": r["to_null"],
               "peak_mib": r["peak_kib"] / 1024, "syscalls_per_line": r["syscalls"] / r["lines"],
               "records": r["records"], "mean_depth": r["mean_depth"],
               "max_depth": r["max_depth"], "console_bytes": r["printed"],
               "budget_mib": 4 + 16 * r["records"] / 2 ** 20}
        if "memory" in r:
            run.update({"memory_wall_s": r["memory"], "memory_cpu_s": r["cpu_memory"],
                        "cpu_ratio": r["cpu_file"] / r["cpu_memory"],
                        "wall_ratio": r["to_file"] / r["memory"]})
        if "plain" in r:
            run.update({"plain_cpu_s": r["cpu_plain"],
                        "memory_over_plain_cpu": r["cpu_memory"] / r["cpu_plain"]})
        runs["%s_%d" % (r["order"], r["lines"])] = run
    return {"made_by": "cmake --build BUILD --target bench_run",
            "method": "docs/bench.md, Method: the least of %d runs each" % repeat,
            "repeat": repeat, "cores": os.cpu_count(),
            "date": time.strftime("%Y-%m-%d", time.gmtime()), "runs": runs}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--veltrim", required=True)
    parser.add_argument("--quiet")
    parser.add_argument("--memory")
    parser.add_argument("--plain")
    parser.add_argument("--measure", required=True, help="the built bench/measure.c")
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "veltrim-bench"))
    parser.add_argument("--sizes", default="10000,100000,1000000")
    parser.add_argument("--orders", default="sorted,random")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--results", help="the JSON file the figures go to")
    args = parser.parse_args()
    args.veltrim = os.path.abspath(args.veltrim)
    args.quiet = args.quiet and os.path.abspath(args.quiet)
    args.memory = args.memory and os.path.abspath(args.memory)
    args.plain = args.plain and os.path.abspath(args.plain)
    args.work = os.path.abspath(args.work)
    global MEASURE
    MEASURE = os.path.abspath(args.measure)
    os.makedirs(args.work, exist_ok=True)
    rows = []
    for lines in [int(n) for n in args.sizes.split(",")]:
        for order in args.orders.split(","):
            rows.append(measure(args, lines, order))
            print(table(rows[-1:], args.quiet, bool(args.memory)).splitlines()[-1], flush=True)
    result = table(rows, args.quiet, bool(args.memory))
    with open(os.path.join(args.work, "results.md"), "w") as f:
        f.write(result)
    print("\n" + result)
    if args.results:
        with open(args.results, "w") as f:
            json.dump(results(rows, args.repeat), f, indent=1, sort_keys=True)
            f.write("\n")
        print("figures written to %s" % args.results)


if __name__ == "__main__":
    main()
