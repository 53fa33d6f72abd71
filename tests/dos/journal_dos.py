#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The tree's journal in headless DOSBox, through JRNLCALL.COM, which calls
the converter's DOS layer directly: what each call answers for no journal,
a journal left, a read-only one (DOSBox runs as an unprivileged user, so
that the read-only bit holds) and a directory of the journal's name, and
for a station without a tree; and what is on disk after.
"""

import os
import sys

import dosbox

JOURNAL = "KORVALD.HCJ"
TREE = "KORVALD.HCB"
DIRECTORY = object()
RECORD = b"\0KILO\0\0\0HUB1\0\0\0" + b"\xff" * 8


class Case:
    def __init__(self, name, before, calls, answers, after, read_only=()):
        self.name, self.before, self.calls = name, before, calls
        self.answers, self.after, self.read_only = answers, after, read_only


CASES = [
    Case("no_journal", {TREE: RECORD}, "E F O C F O",
         "TREE OK\nABSENT\nOPEN NONE\nCREATE OK\nPRESENT\nOPEN NEW\n",
         {TREE: RECORD, JOURNAL: b"NEW"}),
    Case("journal_left", {TREE: RECORD, JOURNAL: b"OLD"}, "E F O D F",
         "TREE OK\nPRESENT\nOPEN OLD\nDELETE TRUE\nABSENT\n", {TREE: RECORD}),
    Case("read_only_journal_read_then_deleted", {TREE: RECORD, JOURNAL: b"OLD"}, "E F O D F",
         "TREE OK\nPRESENT\nOPEN OLD\nDELETE TRUE\nABSENT\n", {TREE: RECORD},
         read_only=(JOURNAL,)),
    Case("read_only_journal_replaced", {TREE: RECORD, JOURNAL: b"OLD"}, "E C O",
         "TREE OK\nCREATE OK\nOPEN NEW\n", {TREE: RECORD, JOURNAL: b"NEW"},
         read_only=(JOURNAL,)),
    Case("directory_of_its_name", {TREE: RECORD, JOURNAL: DIRECTORY}, "E F O C D",
         "TREE OK\nUNUSABLE\nOPEN NONE\nCREATE NONE\nDELETE FALSE\n",
         {TREE: RECORD, JOURNAL: DIRECTORY}),
    Case("no_tree", {}, "E F C", "TREE ABSENT\nABSENT\nCREATE OK\n", {JOURNAL: b"NEW"}),
    Case("tree_is_a_directory", {TREE: DIRECTORY}, "E", "TREE NONE\n", {TREE: DIRECTORY}),
]


def arrange(session, number, case):
    place = "J%02d" % number
    os.makedirs(session.path(place, "SYSTEM"))
    for name, data in case.before.items():
        if data is DIRECTORY:
            os.makedirs(session.path(place, "SYSTEM", name))
        else:
            session.put(place + "\\SYSTEM\\" + name, data)
    session.run("CD \\" + place)
    session.run("C:\\JRNLCALL.COM %s >OUT" % case.calls)
    session.run("CD \\")
    return place


def faults_of(session, place, case):
    faults = []
    out = open(session.path(place, "OUT"), "rb").read().decode("latin-1").replace("\r", "")
    if out != case.answers:
        faults.append("answers %r, expected %r" % (out, case.answers))
    system = session.path(place, "SYSTEM")
    found = {}
    for name in os.listdir(system):
        path = os.path.join(system, name)
        found[name] = DIRECTORY if os.path.isdir(path) else open(path, "rb").read()
    if found != case.after:
        faults.append("SYSTEM holds %r, expected %r" % (found, case.after))
    return faults


def main():
    args = dosbox.arguments(__doc__, "", "JRNLCALL.COM")
    if dosbox.missing():
        return dosbox.SKIP
    session = dosbox.Session("journal")
    try:
        session.copy_in(os.path.join(args.helpers, "JRNLCALL.COM"), "JRNLCALL.COM")
        places = [arrange(session, n, c) for n, c in enumerate(CASES)]
        read_only = [session.path(p, "SYSTEM", name)
                     for p, c in zip(places, CASES) for name in c.read_only]
        log = session.start(timeout=120, read_only=read_only)
        failed = 0
        for place, case in zip(places, CASES):
            faults = faults_of(session, place, case)
            if faults:
                failed += 1
                print("FAIL %s:\n    %s" % (case.name, "\n    ".join(faults)))
            else:
                print("ok   %s" % case.name)
        return dosbox.report(len(CASES), failed, log)
    finally:
        dosbox.clean_up(session)


if __name__ == "__main__":
    sys.exit(main())
