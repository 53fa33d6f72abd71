#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""VELTRIM.COM and DRVPROBE.COM in small memory, in one headless DOSBox session.

MEMHOLE.COM (a test helper) leaves one free block of a given size, which DOS
loads the next program into (its environment block first), or a block of
exactly the program's own size with its environment in a small hole before
it; the rest of memory is filler of a known pattern.  The need each program
states (the linker map's dos_far_start: PSP, file, data and stack reserve,
docs/dos.md) is shown exact: a block of that many bytes runs the program,
one of 16 fewer is refused.  Each case arranges a hole, runs one
program in it, then lets MEMHOLE.COM check that the memory block chain and
every filler byte are unchanged (the program stayed inside its block) and
give the memory back.  MEMHOLE.COM itself needs about 7 KiB, so DRVPROBE's
refusal (it needs less than 6 KiB) comes last, in a hole that MEMHOLE.COM
cannot check, and a program of five bytes (exit code 0) then shows that DOS
still loads and runs programs.  A program whose block is too small ends with exit
code 1 (VELTRIM after "Not enough memory."); in a block that holds it, it
runs exactly as with all memory.  DRVPROBE.COM probes a driver that
TSRDRV.COM leaves resident, so that its normal answer is exit code 0.
After every case the session goes on with the next one; both programs also
run in all the memory that is left once the holes are given back.
"""

import os
import re
import sys

import dosbox

LIST = "KORVALD.HBB"
STATION_LIST = b"".join(b"CALL%02d @ HUB%d.#AREA\r\n" % (k, k % 3) for k in range(20))
NO_MEMORY = b"Not enough memory.\r\n"
KIND0_DRIVER = "60 0000 EB0590" + b"ZQWX".hex().upper() + "CF"  # vector 60h

# The most VELTRIM.COM may need: the PSP, its code and data, and its stack.
VELTRIM_NEED_MOST = 44 * 1024

# MOV AX,4C00h; INT 21h
EXIT_0 = b"\xB8\x00\x4C\xCD\x21"


def memory_need(programs, name):
    """The bytes from the PSP to the top of the stack's reserve, as the
    linker laid the program out (its map beside it): the block the start-up
    asks for."""
    with open(os.path.join(programs, name + ".MAP")) as f:
        found = re.search(r"0x([0-9a-f]+)\s+dos_far_start = ", f.read())
    return int(found.group(1), 16)


def exact(size):
    """A hole that gives the program a block of exactly `size` bytes."""
    return "=%d" % (size // 16)


def hole_bytes(hole):
    return int(hole[1:]) * 16 if isinstance(hole, str) else hole * 1024


def cases(veltrim_need, drvprobe_need):
    """(program, hole in KiB, exact(bytes) or None for all memory, whether
    it fits), and the last cases of the sessions, after each of which the
    hole stays: DRVPROBE's need is less than MEMHOLE's own, which cannot
    check a hole that small."""
    table = [
        ("VELTRIM", 12, False),
        ("VELTRIM", exact(veltrim_need - 16), False),
        ("VELTRIM", exact(veltrim_need), True),
        # The memory VELTRIM may need at most, and its environment block.
        ("VELTRIM", VELTRIM_NEED_MOST // 1024 + 2, True),
        ("VELTRIM", 60, True),
        ("DRVPROBE", 8, True),
        ("DRVPROBE", 12, True),
        ("DRVPROBE", 24, True),
        ("DRVPROBE", 60, True),
        ("VELTRIM", None, True),
        ("DRVPROBE", None, True),
    ]
    lasts = [("DRVPROBE", exact(drvprobe_need - 16), False),
             ("DRVPROBE", exact(drvprobe_need), True)]
    return table, lasts


def expected(program, fits, loads=True):
    """Exit code, console bytes and SYSTEM's files after the run.  A hole
    shorter than the program's file and its PSP is refused by DOS's loader
    before the program runs: nothing is printed and the errorlevel says
    nothing (None), and the station stays as it was."""
    import veltrim_model as model
    if not loads:
        return None, b"", ({LIST: STATION_LIST} if program == "VELTRIM" else None)
    if program == "DRVPROBE":
        return (0, b"", None) if fits else (1, b"", None)
    if not fits:
        return 1, NO_MEMORY, {LIST: STATION_LIST}
    out, rc, list_after, tree_after = model.run(model.Station(b"Y", STATION_LIST))
    files = {}
    if list_after is not None:
        files[LIST] = list_after
    if tree_after is not None:
        files["KORVALD.HCB"] = tree_after
    return rc, out, files


def add_case(session, place, program, hole, checked=True):
    os.makedirs(session.path(place, "SYSTEM"))
    for step in ("HOLE", "CHECK"):
        os.mkdir(session.path(place, step))
    session.put(place + "\\SYSTEM\\" + LIST, STATION_LIST)
    session.put(place + "\\KEY", b"Y")
    if hole is not None:
        session.run("C:\\MEMHOLE.COM %s" % hole)
        session.record_exit_code("\\%s\\HOLE" % place)
    session.run("CD \\" + place)
    if program == "VELTRIM":
        session.run("C:\\VELTRIM.COM <KEY >OUT")
    else:
        session.run("C:\\DRVPROBE.COM 0 96 >OUT")
    session.record_exit_code("\\" + place)
    session.run("CD \\")
    if hole is not None and checked:
        session.run("C:\\MEMHOLE.COM")
        session.record_exit_code("\\%s\\CHECK" % place)


def shown_hole(hole):
    if isinstance(hole, str):
        return "a block of %d bytes" % hole_bytes(hole)
    return "a hole of %d KiB" % hole


def check(session, place, program, hole, fits, checked=True, loads=True):
    faults = []
    if hole is not None:
        if session.exit_code("\\%s\\HOLE" % place) != 0:
            return ["MEMHOLE could not leave a hole of %s" % shown_hole(hole)]
        if checked and session.exit_code("\\%s\\CHECK" % place) != 0:
            faults.append("memory outside the program's block changed (or the session stopped)")
    rc, out, files = expected(program, fits, loads)
    code = session.exit_code("\\" + place)
    if rc is not None and code != rc:
        faults.append("exit code %r, expected %d" % (code, rc))
    got = open(session.path(place, "OUT"), "rb").read()
    if got != out:
        faults.append("console bytes differ: expected %r..., got %r..." % (out[-60:], got[-60:]))
    if files is not None:
        system = session.path(place, "SYSTEM")
        found = {n: open(os.path.join(system, n), "rb").read() for n in os.listdir(system)}
        if found != files:
            faults.append("SYSTEM holds %s, expected %s (or other bytes)"
                          % (sorted(found), sorted(files)))
    return faults


def session_runs(args, table, last, needs):
    """One DOSBox session: the table's cases, then `last`, whose hole stays;
    the number of runs and of failures."""
    session = dosbox.Session("memory")
    try:
        for name in ("VELTRIM", "DRVPROBE"):
            session.copy_in(os.path.join(args.programs, name + ".COM"), name + ".COM")
        for name in ("MEMHOLE", "TSRDRV"):
            session.copy_in(os.path.join(args.helpers, name + ".COM"), name + ".COM")
        os.mkdir(session.path("TSR"))
        session.run("C:\\TSRDRV.COM " + KIND0_DRIVER)
        session.record_exit_code("\\TSR")
        session.put("EXIT0.COM", EXIT_0)
        for number, (program, hole, _) in enumerate(table):
            add_case(session, "M%03d" % number, program, hole)
        add_case(session, "LAST", last[0], last[1], checked=False)
        os.mkdir(session.path("AFTER"))
        session.run("C:\\EXIT0.COM")
        session.record_exit_code("\\AFTER")
        log = session.start()

        if session.exit_code("\\TSR") != 0:
            print("FAIL: TSRDRV.COM did not stay resident")
            print("DOSBox log:\n" + log[-2000:])
            return 1, 1
        failed = 0
        if needs[0] > VELTRIM_NEED_MOST:
            failed += 1
            print("FAIL: VELTRIM needs more than %d bytes" % VELTRIM_NEED_MOST)
        runs = [("M%03d" % n, case, True) for n, case in enumerate(table)]
        runs.append(("LAST", last, False))
        for place, (program, hole, fits), checked in runs:
            image = os.path.getsize(os.path.join(args.programs, program + ".COM")) + 256
            loads = hole is None or image <= hole_bytes(hole)
            faults = check(session, place, program, hole, fits, checked, loads)
            if faults:
                failed += 1
                where = "all memory" if hole is None else shown_hole(hole)
                print("FAIL %s in %s:\n    %s" % (program, where, "\n    ".join(faults)))
        if session.exit_code("\\AFTER") != 0:
            failed += 1
            print("FAIL: no program ran after the last case")
        if failed:
            print("DOSBox log:\n" + log[-2000:])
        return len(runs) + 1, failed
    finally:
        dosbox.clean_up(session)


def main():
    args = dosbox.arguments(__doc__, "VELTRIM.COM and DRVPROBE.COM", "MEMHOLE.COM and TSRDRV.COM",
                            model=True)
    if dosbox.missing():
        return dosbox.SKIP
    needs = [memory_need(args.programs, n) for n in ("VELTRIM", "DRVPROBE")]
    print("memory needed: VELTRIM %d bytes, DRVPROBE %d bytes" % tuple(needs))
    table, lasts = cases(*needs)
    total = failed = 0
    # The whole table with DRVPROBE's refusal last, then its exact need alone.
    for session_table, last in ((table, lasts[0]), ([], lasts[1])):
        runs, failures = session_runs(args, session_table, last, needs)
        total += runs
        failed += failures
    print("%d passed, %d failed" % (total - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
