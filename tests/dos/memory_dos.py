#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""VELTRIM.COM and DRVPROBE.COM in small memory, in one headless DOSBox session.

MEMHOLE.COM (a test helper) leaves one free block of a given size, which DOS
loads the next program into (its environment block first); the rest of
memory is filler of a known pattern.  Each case arranges a hole, runs one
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
    """The bytes from the PSP to the lowest place the stack may reach, as the
    linker laid the program out (its map beside it)."""
    with open(os.path.join(programs, name + ".MAP")) as f:
        found = re.search(r"0x([0-9a-f]+)\s+dos_stack_limit = ", f.read())
    return int(found.group(1), 16)


def cases(veltrim_need, drvprobe_need):
    """(program, hole in KiB or None for all memory, whether it fits), and
    the last case, after which the hole stays.  A hole of need // 1024 KiB
    is short of the need; two KiB more hold it and the environment block."""
    short = veltrim_need // 1024
    table = [
        ("VELTRIM", 12, False),
        ("VELTRIM", short, False),
        ("VELTRIM", short + 2, True),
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
    return table, ("DRVPROBE", drvprobe_need // 1024, False)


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
        session.run("C:\\MEMHOLE.COM %d" % hole)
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


def check(session, place, program, hole, fits, checked=True, loads=True):
    faults = []
    if hole is not None:
        if session.exit_code("\\%s\\HOLE" % place) != 0:
            return ["MEMHOLE could not leave a hole of %d KiB" % hole]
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


def main():
    args = dosbox.arguments(__doc__, "VELTRIM.COM and DRVPROBE.COM", "MEMHOLE.COM and TSRDRV.COM",
                            model=True)
    if dosbox.missing():
        return dosbox.SKIP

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
        needs = [memory_need(args.programs, n) for n in ("VELTRIM", "DRVPROBE")]
        table, last = cases(*needs)
        for number, (program, hole, _) in enumerate(table):
            add_case(session, "M%03d" % number, program, hole)
        add_case(session, "LAST", last[0], last[1], checked=False)
        os.mkdir(session.path("AFTER"))
        session.run("C:\\EXIT0.COM")
        session.record_exit_code("\\AFTER")
        log = session.start()

        if session.exit_code("\\TSR") != 0:
            print("FAIL: TSRDRV.COM did not stay resident")
            return dosbox.report(1, 1, log)
        failed = 0
        print("memory needed: VELTRIM %d bytes, DRVPROBE %d bytes" % tuple(needs))
        if needs[0] > VELTRIM_NEED_MOST:
            failed += 1
            print("FAIL: VELTRIM needs more than %d bytes" % VELTRIM_NEED_MOST)
        runs = [("M%03d" % n, case, True) for n, case in enumerate(table)]
        runs.append(("LAST", last, False))
        for place, (program, hole, fits), checked in runs:
            image = os.path.getsize(os.path.join(args.programs, program + ".COM")) + 256
            loads = hole is None or image <= hole * 1024
            faults = check(session, place, program, hole, fits, checked, loads)
            if faults:
                failed += 1
                where = "all memory" if hole is None else "a hole of %d KiB" % hole
                print("FAIL %s in %s:\n    %s" % (program, where, "\n    ".join(faults)))
        if session.exit_code("\\AFTER") != 0:
            failed += 1
            print("FAIL: no program ran after DRVPROBE's refusal")
        return dosbox.report(len(runs) + 1, failed, log)
    finally:
        dosbox.clean_up(session)


if __name__ == "__main__":
    sys.exit(main())
