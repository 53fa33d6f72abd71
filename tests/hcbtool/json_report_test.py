#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""check --json and stats --json of the built hcbtool, parsed back.

json_report_test.py HCBTOOL: for a few trees built field by field
(tree_bytes.py), the one object each command prints is read by Python's
own JSON reader and its fields compared with what the bytes hold; the two
commands print the same object; --all lists every problem where the first
100 are listed by default.  Exits 0 when every case holds.
"""

import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tree_bytes  # noqa: E402

HCBTOOL = sys.argv[1]


def run(args):
    done = subprocess.run([HCBTOOL] + args, capture_output=True, timeout=60)
    return done.returncode, done.stdout, done.stderr


def with_link(data, offset, link):
    return data[:offset] + link.to_bytes(4, "little", signed=True) + data[offset + 4:]


def cut_root():
    return with_link(tree_bytes.SAMPLE_TREE, 15, tree_bytes.NO_LINK)


def odd_texts():
    # A key with a quote and a backslash, a BBS with a byte above 7Eh, bytes
    # behind a zero, and the root's right link into a trailing fragment.
    data = (tree_bytes.record("KILO", "HUB1", left=23, right=46)
            + tree_bytes.record("", "", call_field=b'A"\\B\0\0\0', bbs_field=b"H\xe4B\0X\0\0")
            + b"xyz")
    return data


def many_lost():
    data = tree_bytes.record("ROOT", "HUB1")
    for i in range(150):
        data += tree_bytes.record("C%03d" % i, "HUB2")
    return data


failures = []


def expect(name, got, wanted):
    if got != wanted:
        failures.append("%s: %r, not %r" % (name, got, wanted))


def report(path, *options):
    code, out, err = run(["check", "--json", *options, path])
    text = out.decode("ascii")
    expect("one line", text.count("\n"), 1)
    stats_code, stats_out, _ = run(["stats", "--json", *options, path])
    expect("stats --json prints the same object", stats_out, out)
    expect("stats --json exits as check does", stats_code, code)
    return code, json.loads(text)


with tempfile.TemporaryDirectory() as folder:
    def tree(name, data):
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(data)
        return path

    code, sample = report(tree("sample.hcb", tree_bytes.SAMPLE_TREE))
    expect("sample exit", code, 0)
    expect("sample sound", sample["sound"], True)
    expect("sample length", sample["length"], 92)
    expect("sample records", sample["records"],
           {"reachable": 4, "unreachable": 0, "shadowed": 0, "lost": 0, "left_by_stopped_run": 0})
    expect("sample depth", sample["depth"], {"average": 2.0, "maximum": 3, "log2_records": 2.0})
    expect("sample histogram", sample["histogram"],
           [{"depth": 1, "records": 1}, {"depth": 2, "records": 2}, {"depth": 3, "records": 1}])
    expect("sample problems", sample["problems"], {"total": 0, "listed": []})
    expect("sample journal", sample["journal"], "none")
    expect("sample free link", sample["free_link"], None)

    code, cut = report(tree("cut.hcb", cut_root()))
    expect("cut exit", code, 1)
    expect("cut sound", cut["sound"], False)
    expect("cut lost", cut["records"]["lost"], 2)
    expect("cut problems", [(p["offset"], p["kind"], p["key"]) for p in cut["problems"]["listed"]],
           [(23, "lost_record", "ECHO"), (69, "lost_record", "GOLF")])

    code, odd = report(tree("odd.hcb", odd_texts()))
    expect("odd exit", code, 0)
    expect("odd notes", [(n["offset"], n["kind"]) for n in odd["notes"]["listed"]],
           [(23, "bbs_fill")])
    expect("odd free link", odd["free_link"],
           {"record": 0, "side": "right", "link": 46, "fragment_bytes": 3})
    expect("odd fragments", odd["fragments"]["trailing_bytes"], 3)

    # Texts in list's \xNN form, quoted as JSON strings.
    bad = tree_bytes.record("KILO", "HUB1", left=23) + tree_bytes.record(
        "", "", call_field=b'A"\\\x01\0\0\0', bbs_field=b"HUB1\0\0\0", left=0)
    code, cycle = report(tree("odd key.hcb", bad))
    listed = cycle["problems"]["listed"]
    expect("cycle kinds", [p["kind"] for p in listed], ["cycle"])
    code, keyed = report(tree("key.hcb", tree_bytes.record("KILO", "HUB1", right=23)
                              + tree_bytes.record("", "", call_field=b'A"\\\x01\0\0\0',
                                                  bbs_field=b"HUB1\0\0\0")))
    expect("key in list's form", [p.get("key") for p in keyed["problems"]["listed"]],
           ['A"\\x5C\\x01'])
    expect("file in list's form", keyed["file"], os.path.join(folder, "key.hcb"))
    _, spaced = report(os.path.join(folder, "odd key.hcb"))
    expect("a space in the file's name", spaced["file"],
           os.path.join(folder, "odd key.hcb").replace(" ", "\\x20"))

    path = tree("many.hcb", many_lost())
    code, first = report(path)
    expect("many: total", first["problems"]["total"], 150)
    expect("many: listed by default", len(first["problems"]["listed"]), 100)
    code, every = report(path, "--all")
    expect("many: listed with --all", len(every["problems"]["listed"]), 150)

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
