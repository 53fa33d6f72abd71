#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The counts the reliability tests made in this build against the committed
tests/reliability/figures.json, which the documents quote.

    check_counts.py --build BUILD [--update]

A count the build made that the committed file holds otherwise, or does not
hold, fails; --update writes the build's counts into the committed file
(then check_figures.py --update carries them into the documents). A key
the build did not make (a test not run in this build) is left as it is.
"""

import argparse
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
COMMITTED = os.path.join(os.path.dirname(HERE), "reliability", "figures.json")


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def differences(made, committed):
    faults = []
    for key in sorted(made):
        if key not in committed:
            faults.append("%s: this build's tests give %s; the committed file holds no such key"
                          % (key, made[key]))
        elif committed[key] != made[key]:
            faults.append("%s: the committed file says %s, this build's tests give %s"
                          % (key, committed[key], made[key]))
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--committed", default=COMMITTED)
    parser.add_argument("--update", action="store_true")
    args = parser.parse_args()
    made_path = os.path.join(args.build, "reliability_counts.json")
    if not os.path.exists(made_path):
        print("note: %s is missing: no reliability test ran in this build" % made_path)
        return 0
    made = load(made_path)
    committed = load(args.committed)
    faults = differences(made, committed)
    if args.update:
        committed.update(made)
        with open(args.committed, "w", encoding="utf-8") as f:
            f.write(json.dumps(committed, indent=2, sort_keys=True) + "\n")
        print("%d counts written into %s" % (len(faults), args.committed))
        return 0
    for fault in faults:
        print("FAIL", fault)
    if faults:
        print("write them anew with tests/figures/check_counts.py --build %s --update, then "
              "tests/figures/check_figures.py --build %s --update, and commit both"
              % (args.build, args.build))
    print("%d counts made, %d differ from the committed file" % (len(made), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
