#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a realistic home-BBS list (KORVALD.HBB) for the benchmark.

Callsigns have the shapes seen on the air: a prefix of one or two letters,
a letter and a digit, or a digit and a letter (K, DL, VK, 9A, E7), one call
area digit and a suffix of one to three letters (K1ABC, DL2XY, 9A1AA).
About one line in fifty names a BBS itself (DB0ABC, GB7XYZ).  Home BBS
addresses are hierarchical (DB0ABC.#BAY.DEU.EU), so the conversion takes
only their first part.  A few lines carry small letters, extra blanks or
no BBS at all, and about one in a hundred repeats an earlier callsign with
another BBS, as a station that moved does.

    make_list.py LINES sorted|random OUTPUT [--seed N]

`sorted` writes the lines in callsign order (the case the passes are for),
`random` in random order.
"""

import argparse
import random
import string

LETTERS = string.ascii_uppercase
DIGITS = string.digits
REGIONS = ["#BAY.DEU.EU", "#NRW.DEU.EU", "#EMA.MA.USA.NOAM", "#NCA.CA.USA.NOAM",
           "#SCOT.GBR.EU", "#NSW.AUS.OC", "#ZG.HRV.EU", "#IDF.FRA.EU"]


def prefix(rng):
    shape = rng.random()
    if shape < 0.35:
        return rng.choice("KWNGFIM")
    if shape < 0.75:
        return rng.choice(LETTERS) + rng.choice(LETTERS)
    if shape < 0.9:
        return rng.choice(LETTERS) + rng.choice(DIGITS)
    return rng.choice(DIGITS[1:]) + rng.choice(LETTERS)


def callsign(rng):
    suffix = "".join(rng.choice(LETTERS) for _ in range(rng.choice((1, 2, 2, 3, 3, 3))))
    return (prefix(rng) + rng.choice(DIGITS) + suffix)[:6]


def bbs_name(rng):
    return rng.choice(("DB0", "GB7", "VK2", "9A0", "F6", "W1", "K6")) + \
        "".join(rng.choice(LETTERS) for _ in range(3 if rng.random() < 0.7 else 2))


def entry_line(rng, call, bbs_pool):
    shape = rng.random()
    bbs = rng.choice(bbs_pool)
    if shape < 0.90:
        return "%s @ %s.%s" % (call, bbs, rng.choice(REGIONS))
    if shape < 0.95:
        return "%s@%s" % (call.lower(), bbs.lower())
    if shape < 0.98:
        return "  %s\t@  %s" % (call, bbs)
    return call


def make_lines(count, seed):
    rng = random.Random(seed)
    bbs_pool = [bbs_name(rng) for _ in range(max(10, count // 500))]
    seen = set()
    calls = []
    while len(calls) < count:
        if calls and rng.random() < 0.01:
            calls.append(rng.choice(calls))
            continue
        call = rng.choice(bbs_pool)[:6] if rng.random() < 0.02 else callsign(rng)
        if call not in seen:
            seen.add(call)
            calls.append(call)
    return [(call, entry_line(rng, call, bbs_pool)) for call in calls]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("lines", type=int)
    parser.add_argument("order", choices=("sorted", "random"))
    parser.add_argument("output")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    lines = make_lines(args.lines, args.seed)
    if args.order == "sorted":
        lines.sort(key=lambda pair: pair[0])
    with open(args.output, "wb") as out:
        out.write("".join(text + "\r\n" for _, text in lines).encode("ascii"))


if __name__ == "__main__":
    main()
