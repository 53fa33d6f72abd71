#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every ctest test of the build has a TIMEOUT of its own, so that a hung
run fails within minutes instead of ctest's default of 1,500 s.

    check_timeouts.py CTEST BUILD_DIR [MOST_SECONDS]

Lists the tests with `ctest --show-only=json-v1` (GoogleTest programs'
tests included, as their discovery put them there) and fails, naming them,
on any test without a TIMEOUT property or with one above MOST_SECONDS
(default 1200)."""

import json
import subprocess
import sys


def timeout_of(test):
    for prop in test.get("properties", []):
        if prop.get("name") == "TIMEOUT":
            return float(prop.get("value"))
    return None


def main():
    ctest, build = sys.argv[1], sys.argv[2]
    most = float(sys.argv[3]) if len(sys.argv) > 3 else 1200.0
    listed = subprocess.run([ctest, "--show-only=json-v1", "--test-dir", build],
                            capture_output=True, text=True, check=True)
    tests = json.loads(listed.stdout)["tests"]
    if not tests:
        print("ctest listed no test in " + build)
        return 1
    faults = []
    for test in tests:
        seconds = timeout_of(test)
        if seconds is None:
            faults.append(test["name"] + ": no TIMEOUT")
        elif seconds <= 0 or seconds > most:
            faults.append("%s: TIMEOUT %g s, not within 0 and %g s" % (test["name"], seconds, most))
    for fault in faults:
        print(fault)
    print("%d tests, %d without a TIMEOUT within %g s" % (len(tests), len(faults), most))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
