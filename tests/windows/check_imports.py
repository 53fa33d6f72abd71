#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""check_imports.py OBJDUMP EXE...: each program imports only DLLs that every
64-bit Windows 10 and 11 has: KERNEL32 and the system C runtime (msvcrt,
ucrtbase and its api-ms-win-crt-* sets).  Prints each other import."""

import re
import subprocess
import sys

ALLOWED = re.compile(r"^(kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll$", re.I)


def imports(objdump, exe):
    text = subprocess.run([objdump, "-p", exe], check=True, capture_output=True, text=True).stdout
    return re.findall(r"DLL Name: (\S+)", text)


def main():
    objdump, programs = sys.argv[1], sys.argv[2:]
    bad = 0
    for exe in programs:
        names = imports(objdump, exe)
        if not names:
            print("%s: no imports found" % exe)
            bad += 1
        for name in names:
            if not ALLOWED.match(name):
                print("%s imports %s" % (exe, name))
                bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
