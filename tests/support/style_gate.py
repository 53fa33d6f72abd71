#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The code style gate (.ci/check_style.sh) against stand-in clang-formats:
only version 14 is taken, any other is refused with a message that names
14, and a formatter that finds a fault fails the gate.
"""

import os
import stat
import subprocess
import sys
import tempfile

# (case, what the stand-in says to --version or None for no tool,
#  its exit code as a formatter, the gate's exit code, what the gate must say)
CASES = [
    ("version_14_clean", "Debian clang-format version 14.0.6", 0, 0, "version 14"),
    ("version_14_finds_a_fault", "Debian clang-format version 14.0.6", 1, 1, "differ from"),
    ("version_15_refused", "Debian clang-format version 15.0.7", 0, 1, "needs clang-format 14"),
    ("version_13_refused", "Ubuntu clang-format version 13.0.1-2ubuntu2", 0, 1,
     "needs clang-format 14"),
    ("version_140_refused", "clang-format version 140.0.0", 0, 1, "needs clang-format 14"),
    ("no_tool", None, 0, 1, "found none"),
]

STAND_IN = """#!/bin/sh
if [ "$1" = "--version" ]; then echo "%s"; exit 0; fi
exit %d
"""


def main():
    gate = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        for name, version, format_code, wanted_code, wanted_text in CASES:
            tool = os.path.join(scratch, name)
            if version is not None:
                with open(tool, "w") as f:
                    f.write(STAND_IN % (version, format_code))
                os.chmod(tool, stat.S_IRWXU)
            run = subprocess.run(["bash", gate], env=dict(os.environ, CLANG_FORMAT=tool),
                                 capture_output=True, text=True)
            said = run.stdout + run.stderr
            if run.returncode != wanted_code or wanted_text not in said:
                print("FAIL %s: exit %d (wanted %d), said %r (wanted %r)"
                      % (name, run.returncode, wanted_code, said.strip(), wanted_text))
                failures += 1
    print("%d passed, %d failed" % (len(CASES) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
