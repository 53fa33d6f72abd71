#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the shared end-to-end case table of veltrim against VELTRIM.COM in
one headless DOSBox session.

Every case runs in a station directory of its own on drive C:, with the key
file as redirected standard input (read with 3Fh).  A case whose key is one
key (a byte, or 0 and an extended code) runs a second time in another
station with the key placed in the BIOS keyboard buffer before VELTRIM starts
(the console path, 07h); this is also a key typed ahead of the prompt.  Both
runs must give the case's console bytes, exit code, list and tree, and leave
nothing else in SYSTEM.  With --xms DOSBox's XMS driver is loaded, and after
every run the free extended memory must be what it was before the first
(TREEMEM.COM FREE): each end of the run frees the tree's block.
"""

import os
import sys

import dosbox


class Run:
    """One run of one case in its own station directory."""

    def __init__(self, case_dir, name, dos_dir, by_bios):
        self.case_dir = case_dir
        self.name = name
        self.dos_dir = dos_dir
        self.by_bios = by_bios

    def case_file(self, file):
        path = os.path.join(self.case_dir, file)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def label(self):
        return "%s (%s)" % (self.name, "BIOS keyboard" if self.by_bios else "redirected input")


def bios_key(key):
    """The STUFFKEY word of a one-key case, or None for any other key file."""
    if len(key) == 1 and key[0] != 0:
        return "%04X" % key[0]
    if len(key) == 2 and key[0] == 0 and key[1] != 0:
        return "%02X00" % key[1]
    return None


def prepare(session, run):
    key = run.case_file("key")
    session.put(run.dos_dir + "\\KEY", key)
    if run.case_file("no_system") is None:
        os.makedirs(session.path(run.dos_dir, "SYSTEM"))
        if run.case_file("list") is not None:
            session.put(run.dos_dir + "\\SYSTEM\\KORVALD.HBB", run.case_file("list"))
        if run.case_file("tree") is not None:
            session.put(run.dos_dir + "\\SYSTEM\\KORVALD.HCB", run.case_file("tree"))
        if run.case_file("tree_dir") is not None:
            os.makedirs(session.path(run.dos_dir, "SYSTEM", "KORVALD.HCB"))
        if run.case_file("redo") is not None:
            session.put(run.dos_dir + "\\SYSTEM\\KORVALD.HCR", run.case_file("redo"))
    session.run("CD \\%s" % run.dos_dir)
    if run.by_bios:
        session.run("C:\\STUFFKEY.COM %s" % bios_key(key))
        session.run("C:\\VELTRIM.COM >OUT")
    else:
        session.run("C:\\VELTRIM.COM <KEY >OUT")
    session.record_exit_code("\\" + run.dos_dir)
    session.run("C:\\TREEMEM.COM FREE >FREE")


def free_kib(session, *place):
    """The free extended memory that TREEMEM.COM FREE wrote in place."""
    return int(open(session.path(*place, "FREE"), "rb").read().split()[1], 16)


def first_difference(expected, actual):
    for i, (a, b) in enumerate(zip(expected, actual)):
        if a != b:
            return "first difference at byte %d: expected %r, got %r" % (
                i, expected[max(0, i - 8):i + 8], actual[max(0, i - 8):i + 8])
    return "lengths %d and %d; tail expected %r, got %r" % (
        len(expected), len(actual), expected[-16:], actual[-16:])


def check(session, run):
    """The faults of one run, as text lines (none when it ran as the case says)."""
    faults = []
    station = session.path(run.dos_dir)
    code = session.exit_code("\\" + run.dos_dir)
    expected_code = int(run.case_file("rc").decode().strip())
    if code != expected_code:
        faults.append("exit code %r, expected %d" % (code, expected_code))
    out_path = os.path.join(station, "OUT")
    out = open(out_path, "rb").read() if os.path.exists(out_path) else None
    if out != run.case_file("out"):
        faults.append("console bytes differ: %s" % (
            "no output file" if out is None else first_difference(run.case_file("out"), out)))
    if run.case_file("no_system") is not None:
        if os.path.exists(os.path.join(station, "SYSTEM")):
            faults.append("SYSTEM was created")
        return faults
    system = os.path.join(station, "SYSTEM")
    wanted = set()
    for name, expected_file in (("KORVALD.HBB", "list.after"), ("KORVALD.HCB", "tree.after"),
                                ("KORVALD.HCR", "redo")):
        expected = run.case_file(expected_file)
        path = os.path.join(system, name)
        if name == "KORVALD.HCB" and run.case_file("tree_dir") is not None:
            wanted.add(name)
            if not os.path.isdir(path):
                faults.append("the directory KORVALD.HCB is gone")
            continue
        if expected is None:
            if os.path.exists(path):
                faults.append("%s should not exist" % name)
            continue
        wanted.add(name)
        if not os.path.isfile(path):
            faults.append("%s is missing" % name)
            continue
        actual = open(path, "rb").read()
        if actual != expected:
            faults.append("%s differs: %s" % (name, first_difference(expected, actual)))
    left_over = sorted(set(os.listdir(system)) - wanted)
    if left_over:
        faults.append("left in SYSTEM: %s" % ", ".join(left_over))
    return faults


def main():
    cases = (["--cases"], dict(required=True, help="the case table"))
    xms = (["--xms"], dict(action="store_true", help="with DOSBox's XMS driver"))
    args = dosbox.arguments(__doc__, "VELTRIM.COM", "STUFFKEY.COM and TREEMEM.COM",
                            more=[cases, xms])
    if dosbox.missing():
        return dosbox.SKIP

    names = sorted(n for n in os.listdir(args.cases)
                   if os.path.isdir(os.path.join(args.cases, n)))
    runs = []
    for number, name in enumerate(names):
        case_dir = os.path.join(args.cases, name)
        runs.append(Run(case_dir, name, "R%03d" % number, by_bios=False))
        with open(os.path.join(case_dir, "key"), "rb") as f:
            if bios_key(f.read()) is not None:
                runs.append(Run(case_dir, name, "B%03d" % number, by_bios=True))

    session = dosbox.Session("cases", xms=args.xms)
    try:
        session.copy_in(os.path.join(args.programs, "VELTRIM.COM"), "VELTRIM.COM")
        for helper in ("STUFFKEY.COM", "TREEMEM.COM"):
            session.copy_in(os.path.join(args.helpers, helper), helper)
        session.run("C:\\TREEMEM.COM FREE >FREE")
        for run in runs:
            prepare(session, run)
        log = session.start()
        free_before = free_kib(session)
        if args.xms and free_before == 0:
            print("FAIL: no extended memory with DOSBox's XMS driver")
            return 1
        failed = 0
        for run in runs:
            faults = check(session, run)
            free_after = free_kib(session, run.dos_dir)
            if free_after != free_before:
                faults.append("%d KiB of extended memory free after the run, %d before"
                              % (free_after, free_before))
            if faults:
                failed += 1
                print("FAIL %s:\n    %s" % (run.label(), "\n    ".join(faults)))
        bios_runs = sum(1 for r in runs if r.by_bios)
        print("%d cases, %d runs (%d with the key in the BIOS keyboard buffer)"
              % (len(names), len(runs), bios_runs))
        return dosbox.report(len(runs), failed, log)
    finally:
        dosbox.clean_up(session)


if __name__ == "__main__":
    sys.exit(main())
