#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The converter's tree memory in headless DOSBox, through TREEMEM.COM: far
memory first, then extended memory from DOSBox's XMS driver, read back as
written at odd and even offsets and lengths and across the end of far
memory; without a driver, or when the driver refuses the block (its
handles used up), far memory alone.  Every end of the run (a normal
end, a failure, a break) frees the extended memory: the free memory after
each run is what it was before the first.  With the driver, VELTRIM.COM
also runs with a break (raised by the resident hook HOOK21.COM, as DOS
does with BREAK ON) before each of its commits (68h) and closes (3Eh) in
turn, which must free the tree's block as well.
"""

import os
import sys

import dosbox

MIB = 0x100000
STATION = b"".join(b"K%02dAB @ HUB%d\r\n" % (k, k % 3) for k in range(40))
BREAKS = [(function, call) for function in ("68", "3E") for call in range(1, 9)]


class Case:
    def __init__(self, name, wanted, end="END", hole=None, rc=0, hog=False):
        self.name, self.wanted, self.end, self.hole, self.rc = name, wanted, end, hole, rc
        self.hog = hog  # every XMS handle taken first: the driver refuses the block


CASES = [
    Case("normal_end", MIB),
    Case("failure_end", MIB, end="FAIL", rc=2),
    Case("break_end", MIB, end="BREAK", rc=1),
    Case("small_far_memory", MIB, hole=100),
    Case("more_than_is_free", 64 * MIB),
    Case("driver_refuses_the_block", MIB, hog=True),
]


def arrange(session, number, case):
    place = "R%02d" % number
    os.makedirs(session.path(place))
    if case.hole is not None:
        session.run("C:\\MEMHOLE.COM %d" % case.hole)
    session.run("C:\\TREEMEM.COM FILL %X %s%s >%s\\OUT"
                % (case.wanted, case.end, " HOG" if case.hog else "", place))
    session.record_exit_code("\\" + place)
    if case.hole is not None:
        session.run("C:\\MEMHOLE.COM")
    session.run("C:\\TREEMEM.COM FREE >%s\\FREE" % place)
    return place


def arrange_break(session, number, function, call):
    place = "B%02d" % number
    os.makedirs(session.path(place, "SYSTEM"))
    session.put(place + "\\SYSTEM\\KORVALD.HBB", STATION)
    session.put(place + "\\KEY", b"Y")
    session.run("C:\\TREEMEM.COM FREE >%s\\BEFORE" % place)
    session.run("C:\\HOOK21.COM ARM B %s %X" % (function, call))
    session.run("CD \\" + place)
    session.run("C:\\VELTRIM.COM <KEY >OUT")
    session.record_exit_code("\\" + place)
    session.run("C:\\HOOK21.COM ARM N 0 0")
    session.run("C:\\TREEMEM.COM FREE >FREE")
    session.run("CD \\")
    return place


def break_faults(session, places):
    """The faults of the runs broken into; a break must have come in some."""
    faults, broken = [], 0
    for place, (function, call) in zip(places, BREAKS):
        code = session.exit_code("\\" + place)
        broken += code == 1
        free_before = int(words(session, place, "BEFORE")[1], 16)
        free_after = int(words(session, place, "FREE")[1], 16)
        if code not in (0, 1) or free_after != free_before:
            faults.append("break before %sh call %d: exit code %r, %d KiB free after, %d before"
                          % (function, call, code, free_after, free_before))
    if broken == 0:
        faults.append("no run was broken into")
    return faults


def words(session, *parts):
    return open(session.path(*parts), "rb").read().split()


def faults_of(session, place, case, xms, free_before):
    faults = []
    code = session.exit_code("\\" + place)
    if code != case.rc:
        faults.append("exit code %r, expected %r" % (code, case.rc))
    out = words(session, place, "OUT")
    if len(out) != 7 or out[0] != b"GRANTED" or out[6] != b"OK":
        return faults + ["output %r" % out]
    granted, far, free_held = int(out[1], 16), int(out[3], 16), int(out[5], 16)
    free_after = int(words(session, place, "FREE")[1], 16)
    if free_after != free_before:
        faults.append("%d KiB of extended memory free after the run, %d before"
                      % (free_after, free_before))
    if not xms or case.hog:
        if granted != min(far, case.wanted) or granted == 0:
            faults.append("granted %d with %d bytes of far memory" % (granted, far))
        return faults
    extended = granted - far
    if far == 0 or extended <= 0:
        faults.append("granted %d, %d of them far: the area must cross into extended memory"
                      % (granted, far))
    expected = case.wanted if case.wanted - far <= free_before * 1024 else far + free_before * 1024
    if granted != expected:
        faults.append("granted %d, expected %d" % (granted, expected))
    # DOSBox's driver hands out memory in pages of 4 KiB.
    taken, needed = free_before - free_held, (extended + 1023) // 1024
    if not needed <= taken < needed + 4:
        faults.append("%d KiB free while the area was held, %d before, for %d bytes"
                      % (free_held, free_before, extended))
    return faults


def run_session(args, xms):
    session = dosbox.Session("treemem", xms=xms)
    try:
        for helper in ("TREEMEM.COM", "MEMHOLE.COM", "HOOK21.COM"):
            session.copy_in(os.path.join(args.helpers, helper), helper)
        session.copy_in(os.path.join(args.programs, "VELTRIM.COM"), "VELTRIM.COM")
        session.run("C:\\TREEMEM.COM FREE >FREE")
        cases = [c for c in CASES if xms or c.hole is None]
        places = [arrange(session, n, c) for n, c in enumerate(cases)]
        breaks = [arrange_break(session, n, *b) for n, b in enumerate(BREAKS)] if xms else []
        log = session.start(timeout=120)
        free_before = int(words(session, "FREE")[1], 16)
        if xms and free_before == 0:
            print("FAIL: no extended memory with DOSBox's XMS driver")
            return 1
        if not xms and free_before != 0:
            print("FAIL: extended memory without a driver")
            return 1
        failed = 0
        for place, case in zip(places, cases):
            faults = faults_of(session, place, case, xms, free_before)
            name = "%s_%s" % (case.name, "xms" if xms else "without_xms")
            if faults:
                failed += 1
                print("FAIL %s:\n    %s" % (name, "\n    ".join(faults)))
            else:
                print("ok   %s" % name)
        if xms:
            faults = break_faults(session, breaks)
            failed += bool(faults)
            print("%s veltrim_breaks_xms%s" % ("FAIL" if faults else "ok  ",
                                              "".join("\n    " + f for f in faults)))
        return dosbox.report(len(cases) + bool(xms), failed, log)
    finally:
        dosbox.clean_up(session)


def main():
    args = dosbox.arguments(__doc__, "VELTRIM.COM", "TREEMEM.COM, MEMHOLE.COM and HOOK21.COM")
    if dosbox.missing():
        return dosbox.SKIP
    results = [run_session(args, xms) for xms in (True, False)]
    return 1 if any(results) else 0


if __name__ == "__main__":
    sys.exit(main())
