#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How many DOS calls VELTRIM.COM makes per line of the list, counted in
headless DOSBox by the resident hook HOOK21.COM (every INT 21h call of a
whole run, banner to summary), and that each run is exact (console bytes,
tree) against the model.

Asserted ceilings (the counts are deterministic), with conventional memory
only (no XMS, EMS or UMBs): 1.6 calls per line for 10,000 lines into an
empty tree, in random and in sorted order, and merged into a tree of 10,000
records; 3 for 60,000 lines into an empty tree, where the tree outgrows far
memory, and for 30,000 merged into 30,000 records, where a third of the
tree lies beyond it: each link into a record there waits in the table of
held pieces (48 on DOS), whose records' bytes on disk are kept from the
descent's read, so that the journal written each time the table is full
reads none of them.  With DOSBox's XMS
driver, 2 for 60,000 lines, and 1.6 for the merge of 10,000 in a hole of
100 KiB, whose tree lies mostly in extended memory.  A run in a hole of 100 KiB (MEMHOLE.COM), whose
far memory holds little of the merged tree, must be just as exact, with
more calls.  With --figures the script prints the counts for 1,000 to
60,000 lines instead, with and without XMS (docs/bench.md).
"""

import os
import random
import sys

import dosbox

LIST = "KORVALD.HBB"
TREE = "KORVALD.HCB"


def station_lines(count, order, seed):
    calls = ["K%dA%s" % (n // 676, chr(65 + n // 26 % 26) + chr(65 + n % 26)) for n in range(count)]
    if order == "random":
        random.Random(seed).shuffle(calls)
    return b"".join(("%s @ HUB%d\r\n" % (c, k % 7)).encode() for k, c in enumerate(calls))


def tree_of(model, list_bytes):
    """The tree a conversion of list_bytes into an empty tree leaves."""
    _, _, tree, _ = model.convert(model.unorder(list_bytes)[1], None)
    return tree


class Case:
    def __init__(self, name, lines, order, tree_lines=0, hole=None, ceiling=None, xms=False):
        self.name, self.lines, self.order = name, lines, order
        self.tree_lines, self.hole, self.ceiling = tree_lines, hole, ceiling
        self.xms = xms  # DOSBox's XMS driver loaded (extended memory for the tree)


CHECKED = [
    Case("random_10000", 10000, "random", ceiling=1.6),
    Case("sorted_10000", 10000, "sorted", ceiling=1.6),
    Case("merged_10000", 10000, "random", tree_lines=10000, ceiling=1.6),
    Case("merged_10000_in_100_kib", 10000, "random", tree_lines=10000, hole=100),
    # Conventional memory alone: the tree outgrows far memory.
    Case("random_60000", 60000, "random", ceiling=3),
    Case("merged_30000", 30000, "random", tree_lines=30000, ceiling=3),
    # With extended memory the whole tree is held, also beyond a small far memory.
    Case("random_60000_xms", 60000, "random", ceiling=2, xms=True),
    Case("merged_10000_in_100_kib_xms", 10000, "random", tree_lines=10000, hole=100,
         ceiling=1.6, xms=True),
]

KINDS = (("random", "random"), ("sorted", "sorted"), ("merged", "random"))
FIGURES = [Case("%s_%d%s" % (kind, n, "_xms" if xms else ""), n, order,
                tree_lines=n if kind == "merged" else 0, xms=xms)
           for xms, sizes in ((False, (1000, 10000, 30000, 60000)), (True, (30000, 60000)))
           for n in sizes
           for kind, order in KINDS]


def arrange(session, model, place, case, function):
    list_bytes = station_lines(case.lines, case.order, 1)
    tree = None
    if case.tree_lines:
        # Other calls than the list's, so that the merge appends to a full tree.
        old = station_lines(case.tree_lines, "random", 2).replace(b"K", b"W")
        tree = tree_of(model, old)
    os.makedirs(session.path(place, "SYSTEM"))
    session.put(place + "\\SYSTEM\\" + LIST, list_bytes)
    if tree is not None:
        session.put(place + "\\SYSTEM\\" + TREE, tree)
    session.put(place + "\\KEY", b"Y")
    if case.hole is not None:
        session.run("C:\\MEMHOLE.COM %d" % case.hole)
    session.run("C:\\HOOK21.COM ARM N %s 0" % function)
    session.run("CD \\" + place)
    session.run("C:\\VELTRIM.COM <KEY >OUT")
    session.record_exit_code("\\" + place)
    session.run("C:\\HOOK21.COM REPORT >REP")
    session.run("CD \\")
    if case.hole is not None:
        session.run("C:\\MEMHOLE.COM")
    out, code, _, tree_after = model.run(model.Station(b"Y", list_bytes, tree))
    return out, code, tree_after


def outcome(session, place, expected):
    out, code, tree = expected
    faults = []
    if session.exit_code("\\" + place) != code:
        faults.append("exit code %r, expected %r" % (session.exit_code("\\" + place), code))
    got = open(session.path(place, "OUT"), "rb").read()
    if got != out:
        faults.append("console bytes differ (%d bytes, expected %d)" % (len(got), len(out)))
    system = session.path(place, "SYSTEM")
    names = sorted(os.listdir(system))
    if names != [TREE] or open(os.path.join(system, TREE), "rb").read() != tree:
        faults.append("SYSTEM holds %s, not the expected tree alone" % names)
    words = open(session.path(place, "REP"), "rb").read().split()
    # Counting only, HOOK21 keeps the calls' high word where it counts actions.
    calls = int(words[0], 16) + (int(words[1], 16) << 16) if len(words) == 6 else None
    return faults, calls


def main():
    figures = (["--figures"], dict(action="store_true", help="print the counts of docs/bench.md"))
    only = (["--only"], dict(action="append", help="run the named cases alone"))
    function = (["--function"], dict(help="count the INT 21h calls of these AH values alone "
                                          "(hex, comma-separated), each a run of its own; "
                                          "no ceilings"))
    args = dosbox.arguments(__doc__, "VELTRIM.COM", "HOOK21.COM and MEMHOLE.COM", model=True,
                            more=[figures, only, function])
    import veltrim_model as model
    if dosbox.missing():
        return dosbox.SKIP
    cases = FIGURES if args.figures else CHECKED
    if args.only:
        cases = [c for c in cases if c.name in args.only]
    functions = args.function.split(",") if args.function else ["FF"]
    failed = 0
    for xms in (False, True):
        runs = [(c, f) for c in cases if c.xms == xms for f in functions]
        if runs:
            failed += run_session(args, model, runs, xms,
                                  timeout=1800 if args.figures or args.function else 280)
    return 1 if failed else 0


def run_session(args, model, runs, xms, timeout):
    """The runs (a case and the function counted) in one DOSBox session; 1
    when one failed."""
    session = dosbox.Session("calls", xms=xms)
    try:
        session.copy_in(os.path.join(args.programs, "VELTRIM.COM"), "VELTRIM.COM")
        for helper in ("HOOK21.COM", "MEMHOLE.COM"):
            session.copy_in(os.path.join(args.helpers, helper), helper)
        expected = {}
        for number, (case, function) in enumerate(runs):
            expected[number] = arrange(session, model, "R%03d" % number, case, function)
        log = session.start(timeout=timeout)
        failed = 0
        for number, (case, function) in enumerate(runs):
            faults, calls = outcome(session, "R%03d" % number, expected[number])
            per_line = calls / case.lines if calls is not None else None
            name = case.name if function == "FF" else "%s (AH=%s)" % (case.name, function)
            if per_line is not None:
                print("%-26s %8d calls, %.3f per line" % (name, calls, per_line))
            if function == "FF" and case.ceiling is not None and \
                    (per_line is None or per_line > case.ceiling):
                faults.append("more than %g calls per line" % case.ceiling)
            if faults:
                failed += 1
                print("FAIL %s:\n    %s" % (name, "\n    ".join(faults)))
        return dosbox.report(len(runs), failed, log)
    finally:
        dosbox.clean_up(session)


if __name__ == "__main__":
    sys.exit(main())
