#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The start-up's checks of the memory block and of the processor, and its
refusals, run on any processor: from _start to the first 386 instruction
(dos_start_386) every instruction of VELTRIM.COM and DRVPROBE.COM must be an
8086 one.  An 8086 takes a 386 prefix or opcode for another instruction, so
a processor check placed behind one could never report."""

import argparse
import os
import re
import subprocess
import sys

SKIP = 77

# First bytes that an 8086 does not have: operand and address size, FS, GS,
# the 0Fh opcodes (POP CS on an 8086), and the 186 additions (PUSHA, POPA,
# BOUND, PUSH imm, IMUL imm, INS, OUTS, shifts by an immediate count, ENTER,
# LEAVE).
NOT_8086 = {0x66, 0x67, 0x64, 0x65, 0x0F, 0x60, 0x61, 0x62, 0x68, 0x69, 0x6A, 0x6B,
            0x6C, 0x6D, 0x6E, 0x6F, 0xC0, 0xC1, 0xC8, 0xC9}
# A segment override may stand before an instruction on an 8086 too.
PREFIXES = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}

REGISTER_386 = re.compile(r"%e[a-d]x|%e[sd]i|%e[sb]p|%[fg]s|%cr|%dr")

RANGES = [("_start", "dos_start_386")]


def symbols(nm, elf):
    out = subprocess.run([nm, elf], check=True, capture_output=True, text=True).stdout
    table = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            table[parts[2]] = int(parts[0], 16)
    return table


def instructions(objdump, elf, start, stop):
    """(address, bytes, text) of each instruction in [start, stop)."""
    out = subprocess.run([objdump, "-d", "-m", "i8086", "--start-address=%d" % start,
                          "--stop-address=%d" % stop, elf],
                         check=True, capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        m = re.match(r"\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t?(.*)", line)
        if m:
            found.append((int(m.group(1), 16), bytes.fromhex(m.group(2)), m.group(3)))
    return found


def faults_of(objdump, nm, elf):
    table = symbols(nm, elf)
    faults = []
    for first, last in RANGES:
        if first not in table or last not in table:
            return ["symbol %s or %s missing" % (first, last)]
        found = instructions(objdump, elf, table[first], table[last])
        if not found:
            faults.append("no instructions between %s and %s" % (first, last))
        for address, code, text in found:
            opcode = next((b for b in code if b not in PREFIXES), None)
            if opcode in NOT_8086 or REGISTER_386.search(text):
                faults.append("%04x: %s  %s" % (address, code.hex(" "), text))
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--programs", required=True, help="directory of the .ELF files")
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--nm", required=True)
    args = parser.parse_args()
    if not (os.path.exists(args.objdump) and os.path.exists(args.nm)):
        print("SKIP: no objdump or nm")
        return SKIP
    failed = 0
    for name in ("VELTRIM", "DRVPROBE"):
        faults = faults_of(args.objdump, args.nm, os.path.join(args.programs, name + ".ELF"))
        if faults:
            failed += 1
            print("FAIL %s: not 8086 code before the first 386 instruction:\n    %s"
                  % (name, "\n    ".join(faults)))
    print("%d passed, %d failed" % (2 - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
