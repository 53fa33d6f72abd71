#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every tracked source, script and CMake file names its licence in its
first comment line (after a #! line), and LICENSE holds the MIT text."""

import os
import subprocess
import sys

TAG = "SPDX-License-Identifier: MIT"
SOURCES = (".cpp", ".h", ".c", ".S", ".py", ".sh", ".cmake", ".ld", ".1", ".sh.in", ".rc.in")


def is_source(path):
    name = os.path.basename(path)
    if path.startswith("tests/e2e/cases/") or "/corpus/" in path:
        return False
    return name == "CMakeLists.txt" or path.endswith(SOURCES) or path.startswith(".ci/")


def first_comment(lines):
    for line in lines[:2]:
        if line.startswith("#!"):
            continue
        return line
    return ""


def main():
    top = sys.argv[1]
    listed = subprocess.run(["git", "-C", top, "ls-files"], capture_output=True, text=True)
    if listed.returncode != 0:
        print("not a git checkout: nothing to check")
        return 77
    missing = []
    for path in listed.stdout.split():
        if not is_source(path):
            continue
        with open(os.path.join(top, path), encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n", 2)
        if TAG not in first_comment(lines):
            missing.append(path)
    with open(os.path.join(top, "LICENSE"), encoding="utf-8") as f:
        licence = f.read()
    if not licence.startswith("MIT License") or "WITHOUT WARRANTY OF ANY KIND" not in licence:
        missing.append("LICENSE (not the MIT text)")
    for path in missing:
        print("no licence line:", path)
    print("%d files without the licence line" % len(missing))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
