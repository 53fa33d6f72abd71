#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the naming rule of tests/README.md over every test source below
the given folder: GoogleTest suites, tests and instance prefixes CamelCase,
without underscores.  Prints each name that breaks it; exit code 1 then."""

import os
import re
import sys

MACRO = re.compile(r"\b(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\(\s*(\w+)\s*,\s*(\w+)\s*\)")
INSTANCE = re.compile(r"\bINSTANTIATE_TEST_SUITE_P\(\s*(\w+)\s*,\s*(\w+)")
CAMEL = re.compile(r"^[A-Z][A-Za-z0-9]*$")


def is_camel(name):
    return CAMEL.match(name[len("DISABLED_"):] if name.startswith("DISABLED_") else name)


def broken_names(text):
    for match in MACRO.finditer(text):
        yield from (name for name in match.group(2, 3) if not is_camel(name))
    for match in INSTANCE.finditer(text):
        yield from (name for name in match.group(1, 2) if not is_camel(name))


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    found = 0
    for folder, _, files in sorted(os.walk(top)):
        for name in sorted(files):
            if not name.endswith(".cpp"):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for bad in broken_names(f.read()):
                    print("%s: %s is not CamelCase" % (os.path.relpath(path, top), bad))
                    found += 1
    print("%d names break the rule" % found)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
