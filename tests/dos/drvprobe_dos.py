#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""DRVPROBE.COM in one headless DOSBox session, against resident test drivers.

TSRDRV.COM (a test helper) lays handler bytes down in memory, points
interrupt vectors at them and stays resident; DRVPROBE.COM on the following
batch lines must find the drivers of both kinds (with any DS value, and with
handlers at the end of their segment whose signature wraps to its start),
reject the near misses, give 1 for a vector no driver uses, and read its two
decimal arguments from the DOS command line.  Every probe's exit code comes
back through IF ERRORLEVEL.
"""

import os
import sys

import dosbox


def kind0(free=b"\x90"):
    """JMP SHORT over the text, "ZQWX", IRET."""
    return b"\xEB\x05" + free + b"ZQWX\xCF"


def kind1(ds_low=0x34, ds_high=0x12, jump=0x20, first=0x53):
    """PUSH BX, PUSH DS, MOV BX,imm16, MOV DS,BX, TEST AH,AH, JZ +jump, then
    POP DS, POP BX, IRET."""
    return bytes([first, 0x1E, 0xBB, ds_low, ds_high, 0x8E, 0xDB, 0x84, 0xE4, 0x74, jump,
                  0x1F, 0x5B, 0xCF])


# (vector, offset of the handler in its segment, handler bytes, what it is)
DRIVERS = [
    (0x60, 0x0000, kind0(), "kind 0"),
    (0x61, 0x0010, kind1(), "kind 1"),
    (0x62, 0x0000, kind1(0x00, 0x00), "kind 1 loading DS with 0000"),
    (0x63, 0x0000, kind1(0xFF, 0xFF), "kind 1 loading DS with FFFF"),
    (0x64, 0xFFFE, kind0(), "kind 0 at offset FFFE: the text wraps to 0001"),
    (0x65, 0xFFFE, kind1(), "kind 1 at offset FFFE: offset 2 wraps to 0000"),
    (0x66, 0xFFFC, kind0(), "kind 0 at offset FFFC: the text spans FFFF and 0000"),
    (0xF0, 0xFFF8, kind1(), "kind 1 at offset FFF8: the jump wraps to 0000"),
    (0xF1, 0x0000, b"\xEB\x05ZQWX\x90\xCF", "kind 0 text one byte early"),
    (0xF2, 0x0000, b"\xEB\x05\x90\x90ZQWX", "kind 0 text one byte late"),
    (0xF3, 0x0000, kind0()[:3] + b"zqwx\xCF", "kind 0 text in small letters"),
    (0xF4, 0x0000, kind0()[:3] + b"ZQWY\xCF", "kind 0 text with its last letter wrong"),
    (0xF5, 0x0000, kind1(jump=0x21), "kind 1 jumping 33 bytes (offset 10 differs)"),
    (0xF6, 0x0000, kind1(first=0x50), "kind 1 with PUSH AX first (offset 0 differs)"),
    (0xF7, 0x0000, kind1()[:6] + b"\xD8" + kind1()[7:], "kind 1 with MOV DS,AX (offset 6 differs)"),
]

UNUSED_VECTOR = 0x6A  # no test driver sets it

# (command tail, expected exit code, what it shows), run after the drivers.
PROBES = [
    ("0 96", 0, "kind 0 driver on 60h"),
    ("1 97", 0, "kind 1 driver on 61h"),
    ("1 98", 0, "kind 1, DS value 0000"),
    ("1 99", 0, "kind 1, DS value FFFF"),
    ("0 100", 0, "kind 0 at FFFE wraps within its segment"),
    ("1 101", 0, "kind 1 at FFFE wraps within its segment"),
    ("0 102", 0, "kind 0 at FFFC wraps within its segment"),
    ("1 240", 0, "kind 1 at FFF8 wraps within its segment"),
    ("1 96", 1, "a kind 0 driver is not kind 1"),
    ("0 97", 1, "a kind 1 driver is not kind 0"),
    ("1 100", 1, "kind 0 at FFFE is not kind 1"),
    ("0 241", 1, "near miss: text one byte early"),
    ("0 242", 1, "near miss: text one byte late"),
    ("0 243", 1, "near miss: small letters"),
    ("0 244", 1, "near miss: last letter"),
    ("1 245", 1, "near miss: jump of another distance"),
    ("1 246", 1, "near miss: first byte"),
    ("1 247", 1, "near miss: MOV DS,AX"),
    ("0 %d" % UNUSED_VECTOR, 1, "unused vector, kind 0"),
    ("1 %d" % UNUSED_VECTOR, 1, "unused vector, kind 1"),
    ("", 1, "no argument"),
    ("0", 1, "one argument"),
    ("0 96 1", 1, "three arguments"),
    ("2 96", 1, "kind 2"),
    ("-1 96", 1, "kind -1"),
    ("0 256", 1, "vector 256"),
    ("0 65632", 1, "vector 65632 is not wrapped to 96"),
    ("-0 096", 0, "-0 and leading zeros"),
    ("+1 00097", 0, "+1 and leading zeros"),
    ("0 96abc", 0, "digits up to the first other byte"),
    ("1.9 97", 0, "1.9 reads as 1"),
    ("0 0x60", 1, "0x60 reads as 0: vector 0 is probed, not 96"),
    ("x0 96", 1, "an argument that is no number"),
    ("+ 96", 1, "a lone sign"),
    ("   0     96   ", 0, "blanks around and between the arguments"),
    ("0\t96", 0, "a tab between the arguments"),
]

# Probed before any driver is resident: the drivers make the difference.
PROBES_BEFORE = [
    ("0 96", 1, "before the driver: vector 60h"),
    ("1 97", 1, "before the driver: vector 61h"),
]


def tsr_lines(drivers):
    """TSRDRV.COM command lines; each stays within the 126-byte command tail."""
    lines = []
    words = []
    for vector, offset, code, _ in drivers:
        triple = "%02X %04X %s" % (vector, offset, code.hex().upper())
        if words and len(" ".join(words + [triple])) > 120:
            lines.append("C:\\TSRDRV.COM " + " ".join(words))
            words = []
        words.append(triple)
    lines.append("C:\\TSRDRV.COM " + " ".join(words))
    return lines


def main():
    args = dosbox.arguments(__doc__, "DRVPROBE.COM", "TSRDRV.COM")
    if dosbox.missing():
        return dosbox.SKIP

    session = dosbox.Session("drvprobe")
    try:
        session.copy_in(os.path.join(args.programs, "DRVPROBE.COM"), "DRVPROBE.COM")
        session.copy_in(os.path.join(args.helpers, "TSRDRV.COM"), "TSRDRV.COM")
        runs = []

        def probe(tail, expected, what):
            place = "P%03d" % len(runs)
            os.mkdir(session.path(place))
            session.run(("C:\\DRVPROBE.COM " + tail).rstrip() if tail.strip() else "C:\\DRVPROBE.COM")
            session.record_exit_code("\\" + place)
            runs.append((place, tail, expected, what))

        for case in PROBES_BEFORE:
            probe(*case)
        tsr_places = []
        for line in tsr_lines(DRIVERS):
            place = "T%03d" % len(tsr_places)
            os.mkdir(session.path(place))
            session.run(line)
            session.record_exit_code("\\" + place)
            tsr_places.append(place)
        for case in PROBES:
            probe(*case)
        log = session.start()

        failed = 0
        for place in tsr_places:
            if session.exit_code("\\" + place) != 0:
                print("FAIL: TSRDRV.COM did not stay resident (%s)" % place)
                failed += 1
        for place, tail, expected, what in runs:
            code = session.exit_code("\\" + place)
            if code != expected:
                failed += 1
                print("FAIL DRVPROBE %r (%s): exit code %r, expected %d" % (tail, what, code, expected))
        total = len(runs) + len(tsr_places)
        print("%d drivers resident in %d TSRDRV runs, %d probes" % (len(DRIVERS), len(tsr_places), len(runs)))
        return dosbox.report(total, failed, log)
    finally:
        dosbox.clean_up(session)


if __name__ == "__main__":
    sys.exit(main())
