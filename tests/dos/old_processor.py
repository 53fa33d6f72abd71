#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""VELTRIM.COM and DRVPROBE.COM on an 8086 and a 286, modelled on a real-mode
emulator (unicorn): the start-up must tell the processor with 8086
instructions only, then VELTRIM writes its line and both end with exit
code 1 through INT 21h 4Ch.  On a 386 (the emulator as it is) the start-up
must go on past the check to its first 386 instruction without a DOS call.

The models: an 8086's PUSHF stores FLAGS bits 12-15 set whatever POPF
loaded, a 286's in real mode stores them clear.  Any instruction the
modelled processor lacks, met before the program ends, fails the case."""

import argparse
import os
import sys

SKIP = 77
try:
    import unicorn
    from unicorn import x86_const as x86
except ImportError:
    print("SKIP: no unicorn module for %s" % sys.executable)
    sys.exit(SKIP)

SEGMENT = 0x1000                  # where the PSP lies
STEPS = 100000                    # more than any refusal takes

LEGAL_PREFIXES = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}
PREFIXES_386 = {0x66, 0x67, 0x64, 0x65}
OPCODES_186 = set(range(0x60, 0x70)) | {0xC0, 0xC1, 0xC8, 0xC9}

PUSHF = 0x9C
FLAGS_HIGH = 0xF000

# What each program writes when it refuses a processor and a memory block.
REFUSALS = {
    "VELTRIM": {"processor": b"VELTRIM needs a 386 or later processor.\r\n",
                "memory": b"Not enough memory.\r\n"},
    "DRVPROBE": {"processor": b"", "memory": b""},
}

# processor: (opcodes it lacks besides 386 prefixes and 0Fh, what its PUSHF
# does to bits 12-15 of the stored word); the 386 is the emulator as it is.
PROCESSORS = {
    "8086": (OPCODES_186, lambda flags: flags | FLAGS_HIGH),
    "286": (set(), lambda flags: flags & ~FLAGS_HIGH),
    "386": (set(), None),
}

# Memory blocks in paragraphs: a generous one; one just short of 64 KiB,
# where the start-up moves its stack (FFF0h) before the processor check;
# and per program one that holds the file but not its data and stack.
GENEROUS = 0x8FFF
UNDER_64K = 0x0FFF
SHORT = {"VELTRIM": 0x0280, "DRVPROBE": 0x0100}


def cases():
    """(program, processor, block, what it writes and ends with exit code 1;
    None: it must reach its first 386 instruction without a DOS call).  An
    old processor is refused first, whatever the block."""
    for program, refusals in REFUSALS.items():
        for processor in PROCESSORS:
            old = processor != "386"
            for block in (GENEROUS, UNDER_64K):
                yield program, processor, block, refusals["processor"] if old else None
            yield (program, processor, SHORT[program],
                   refusals["processor" if old else "memory"])


def lacking(code, extra_opcodes):
    """Whether a processor without 386 prefixes, 0Fh opcodes and
    extra_opcodes lacks the instruction whose bytes are code."""
    for byte in code:
        if byte in PREFIXES_386:
            return True
        if byte not in LEGAL_PREFIXES:
            return byte == 0x0F or byte in extra_opcodes
    return False


class Run:
    """One program on one modelled processor: what it wrote and how it
    ended."""

    def __init__(self, image, processor, block):
        self.output = b""
        self.exit_code = None
        self.stop = None                  # why emulation stopped otherwise
        self.at_386 = False
        self.pushf_pending = False
        self.extra, self.pushf = PROCESSORS[processor]
        self.uc = unicorn.Uc(unicorn.UC_ARCH_X86, unicorn.UC_MODE_16)
        self.load(image, block)
        self.uc.hook_add(unicorn.UC_HOOK_CODE, self.on_instruction)
        self.uc.hook_add(unicorn.UC_HOOK_INTR, self.on_interrupt)
        try:
            self.uc.emu_start(0x100, 0x100000, count=STEPS)
        except unicorn.UcError as error:
            self.stop = self.stop or "emulator error %s" % error
        if self.exit_code is None and self.stop is None:
            self.stop = "neither ended nor stopped within %d instructions" % STEPS

    def load(self, image, block):
        base = SEGMENT * 16
        self.uc.mem_map(0, 0x100000)
        psp = bytearray(0x100)
        psp[0:2] = b"\xCD\x20"                     # INT 20h
        psp[2:4] = (SEGMENT + block).to_bytes(2, "little")   # past the block
        psp[0x80:0x82] = b"\x00\r"                 # an empty command tail
        self.uc.mem_write(base, bytes(psp))
        self.uc.mem_write(base + 0x100, image)
        for register in (x86.UC_X86_REG_CS, x86.UC_X86_REG_DS, x86.UC_X86_REG_ES,
                         x86.UC_X86_REG_SS):
            self.uc.reg_write(register, SEGMENT)
        self.uc.reg_write(x86.UC_X86_REG_SP, 0xFFFE)   # a zero word on top
        self.uc.reg_write(x86.UC_X86_REG_IP, 0x100)

    def linear(self, segment_register, offset):
        return self.uc.reg_read(segment_register) * 16 + offset

    def on_instruction(self, uc, address, size, _):
        if self.pushf_pending:                 # the PUSHF before this one
            self.pushf_pending = False
            top = self.linear(x86.UC_X86_REG_SS, uc.reg_read(x86.UC_X86_REG_SP))
            flags = int.from_bytes(uc.mem_read(top, 2), "little")
            uc.mem_write(top, self.pushf(flags).to_bytes(2, "little"))
        code = bytes(uc.mem_read(address, size))
        if lacking(code, self.extra):
            where = "%04x: %s" % (address - SEGMENT * 16, code.hex(" "))
            if self.pushf is None:
                self.at_386 = True
                self.stop = "first 386 instruction at " + where
            else:
                self.stop = "an instruction this processor lacks at " + where
            uc.emu_stop()
            return
        opcode = next(byte for byte in code if byte not in LEGAL_PREFIXES)
        self.pushf_pending = self.pushf is not None and opcode == PUSHF

    def on_interrupt(self, uc, number, _):
        ah = uc.reg_read(x86.UC_X86_REG_AH)
        if number == 0x20:
            self.end(0)
        elif number == 0x21 and ah == 0x4C:
            self.end(uc.reg_read(x86.UC_X86_REG_AL))
        elif number == 0x21 and ah == 0x40:
            self.write()
        elif number == 0x21 and ah == 0x09:
            self.write_dollar_string()
        else:
            self.stop = "a call not modelled: INT %02Xh AH=%02Xh" % (number, ah)
            uc.emu_stop()

    def end(self, code):
        self.exit_code = code
        self.uc.emu_stop()

    def write(self):
        uc = self.uc
        count = uc.reg_read(x86.UC_X86_REG_CX)
        start = self.linear(x86.UC_X86_REG_DS, uc.reg_read(x86.UC_X86_REG_DX))
        if uc.reg_read(x86.UC_X86_REG_BX) in (1, 2):
            self.output += bytes(uc.mem_read(start, count))
        uc.reg_write(x86.UC_X86_REG_AX, count)
        uc.reg_write(x86.UC_X86_REG_EFLAGS, uc.reg_read(x86.UC_X86_REG_EFLAGS) & ~1)

    def write_dollar_string(self):
        start = self.linear(x86.UC_X86_REG_DS, self.uc.reg_read(x86.UC_X86_REG_DX))
        text = bytes(self.uc.mem_read(start, 0x10000))
        self.output += text[:text.index(b"$")] if b"$" in text else text


def faults_of(run, expected):
    if expected is None:
        faults = [] if run.at_386 else ["did not reach a 386 instruction: %s"
                                        % (run.stop or "exit code %s" % run.exit_code)]
        if run.output or run.exit_code is not None:
            faults.append("a DOS call before it: wrote %r, exit code %s"
                          % (run.output, run.exit_code))
        return faults
    faults = []
    if run.exit_code != 1:
        faults.append("exit code %s (wanted 1)%s"
                      % (run.exit_code, ", stopped: " + run.stop if run.stop else ""))
    if run.output != expected:
        faults.append("wrote %r (wanted %r)" % (run.output, expected))
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--programs", required=True, help="directory of the .COM files")
    args = parser.parse_args()
    failed = count = 0
    for program, processor, block, expected in cases():
        count += 1
        with open(os.path.join(args.programs, program + ".COM"), "rb") as f:
            image = f.read()
        run = Run(image, processor, block)
        faults = faults_of(run, expected)
        name = "%s, %s model, block of %04Xh paragraphs" % (program, processor, block)
        if faults:
            failed += 1
            print("FAIL %s:\n    %s" % (name, "\n    ".join(faults)))
        else:
            print("ok   %s%s" % (name, ": " + run.stop if expected is None else ""))
    print("%d passed, %d failed" % (count - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
