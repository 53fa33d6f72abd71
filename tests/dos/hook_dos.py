#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What VELTRIM.COM does when INT 21h misbehaves, with the resident hook
HOOK21.COM (headless DOSBox delivers no Ctrl-C, keeps no raw console mode,
and its DOS always returns with DF clear):

- breaks: INT 23h raised before every rename (56h), commit (68h), close
  (3Eh) and delete (41h) of a whole run, where DOS with BREAK ON checks for
  a break.  A first session counts those calls, a second breaks into each.
  After each break the list is in its place and complete (as found or as
  one pass left it), or converted and deleted with the whole tree; the tree
  holds a prefix of the conversion; nothing else is in SYSTEM; the console
  bytes are a prefix of the whole run's.
- the console: with standard output the console device, the banner and the
  prompt go out in raw mode, and the mode is back when the run ends (also by
  a break in the middle of the banner); a Ctrl-C typed ahead is the key.
- the glove box: every INT 21h call returns with DF set and garbage in the
  upper half of ESP; the run must still be exact.
"""

import os
import sys

import dosbox

LIST = "KORVALD.HBB"
TREE = "KORVALD.HCB"
JOURNAL = "KORVALD.HCJ"
FUNCTIONS = [("56", "rename"), ("68", "commit"), ("3E", "close"), ("41", "delete")]


def lines(*texts):
    return b"".join(t.encode("latin-1") + b"\r\n" for t in texts)


STATION = lines(*("K%02dAB @ HUB%d" % (k, k % 3) for k in range(14)))


class Expected:
    """The model's whole run of STATION and every state a stop may leave."""

    def __init__(self, model):
        self.out, _, _, self.tree = model.run(model.Station(b"Y", STATION))
        self.lists = [STATION]
        for number in (1, 2, 3):
            self.lists.append(model.one_pass(self.lists[-1], number)[1])
        self.trees = {b""}
        tree = bytearray()
        first_root = None
        for piece in model.pieces(model.text_mode(self.lists[3]), model.CONVERT_PIECE):
            entry = model.scan(model.upper_case(piece))
            if entry is None:
                continue
            if first_root is None:
                first_root = model.new_record(*entry)
            before = bytes(tree)
            if model.insert(tree, *entry):
                self.trees.add(before + bytes(model.new_record(*entry)))  # not linked yet
            self.trees.add(bytes(tree))
        # VELTRIM gathers the new records in memory and writes them as one
        # block before their links: a break between the two leaves them all
        # with -1 links.
        block = bytearray(self.tree)
        for at in range(0, len(block) - 22, 23):
            block[at + 15:at + 23] = b"\xff" * 8
        self.trees.add(bytes(block))
        # The root of a new tree goes out and is synced alone first; the
        # block after it goes with its links among its own records, before
        # the root's links to it: the root as first written, the rest as at
        # the end.
        if len(self.tree) >= 23 and first_root is not None:
            self.trees.add(bytes(first_root) + bytes(self.tree[23:]))

    def state_fault(self, found):
        if set(found) == {TREE}:
            return "" if found[TREE] == self.tree else "the list is gone, the tree incomplete"
        # A break in the conversion leaves the tree's journal beside the
        # tree: its marker lets the next run take back what it appended.
        journal = {JOURNAL} if TREE in found else set()
        if LIST not in found or set(found) - {LIST, TREE} - journal:
            return "SYSTEM holds %s" % sorted(found)
        if found[LIST] not in self.lists:
            return "the list is not complete (%d bytes)" % len(found[LIST])
        if TREE in found and (found[LIST] != self.lists[3] or found[TREE] not in self.trees):
            return "the tree is not a state of the conversion"
        return ""


def system_files(session, place):
    system = session.path(place, "SYSTEM")
    return {n: open(os.path.join(system, n), "rb").read() for n in os.listdir(system)}


def report(session, place):
    """HOOK21's report: seen, taken, raw writes, cooked writes, mode sets, raw bit."""
    path = session.path(place, "REP")
    if not os.path.exists(path):
        return None
    words = open(path, "rb").read().split()
    return [int(w, 16) for w in words] if len(words) == 6 else None


def station(session, place, key=b"Y"):
    os.makedirs(session.path(place, "SYSTEM"))
    session.put(place + "\\SYSTEM\\" + LIST, STATION)
    session.put(place + "\\KEY", key)
    session.run("CD \\" + place)


def hooked_run(session, place, plan, run_line="C:\\VELTRIM.COM <KEY >OUT"):
    session.run("C:\\HOOK21.COM ARM " + plan)
    session.run(run_line)
    session.record_exit_code("\\" + place)
    session.run("C:\\HOOK21.COM REPORT >REP")


def new_session(label, args):
    session = dosbox.Session(label)
    session.copy_in(os.path.join(args.programs, "VELTRIM.COM"), "VELTRIM.COM")
    session.copy_in(os.path.join(args.helpers, "HOOK21.COM"), "HOOK21.COM")
    session.copy_in(os.path.join(args.helpers, "STUFFKEY.COM"), "STUFFKEY.COM")
    return session


def count_calls(args):
    """Calls of each function in a whole run; the run must be exact."""
    session = new_session("hook-count", args)
    try:
        for code, _ in FUNCTIONS:
            station(session, "C" + code)
            hooked_run(session, "C" + code, "N %s 0" % code)
        session.start()
        counts = {}
        for code, name in FUNCTIONS:
            rep = report(session, "C" + code)
            if rep is None:
                raise RuntimeError("no report of the counting run for %s" % name)
            counts[code] = rep[0]
            # A break before every call of a function the run never makes
            # would try nothing.
            if counts[code] == 0:
                raise RuntimeError("the counting run made no %s call" % name)
        return counts
    finally:
        dosbox.clean_up(session)


# ---- Console mode and glove box cases ----------------------------------------------

class HookCase:
    def __init__(self, name, plan, stuffed, key, check):
        self.name, self.plan, self.stuffed, self.key, self.check = name, plan, stuffed, key, check


def console_case(name, plan, stuffed, rc, raw_bit_cases):
    def check(session, place, expected, rep, code):
        faults = []
        if code != rc:
            faults.append("exit code %r, expected %r" % (code, rc))
        if rep is None:
            return faults + ["no report"]
        _, _, raw_writes, cooked_writes, mode_sets, raw_now = rep
        if raw_now != 0:
            faults.append("the console is left in raw mode")
        if mode_sets != 2:
            faults.append("%d mode changes, expected raw and back" % mode_sets)
        if raw_writes == 0:
            faults.append("the banner was not written in raw mode")
        if raw_bit_cases == "cooked after" and cooked_writes == 0:
            faults.append("nothing written in cooked mode after the key")
        if raw_bit_cases == "none after" and cooked_writes != 0:
            faults.append("%d writes in cooked mode before the key" % cooked_writes)
        if raw_bit_cases == "cooked after":
            found = system_files(session, place)
            if found != {TREE: expected.tree}:
                faults.append("the run did not complete: SYSTEM holds %s" % sorted(found))
        return faults
    return HookCase(name, plan, stuffed, b"", check)


def glove_check(session, place, expected, rep, code):
    faults = []
    if code != 0:
        faults.append("exit code %r" % code)
    out = open(session.path(place, "OUT"), "rb").read() if os.path.exists(session.path(place, "OUT")) else b""
    if out != expected.out:
        faults.append("console bytes differ (%d bytes, expected %d)" % (len(out), len(expected.out)))
    if system_files(session, place) != {TREE: expected.tree}:
        faults.append("SYSTEM holds %s" % sorted(system_files(session, place)))
    if rep is None or rep[1] == 0:
        faults.append("the hook took no call")
    return faults


HOOK_CASES = [
    # Standard output the console device, the key typed ahead.
    console_case("ctrl_c_typed_ahead_is_the_key", "N 00 0", "2E03", 0, "none after"),
    console_case("console_whole_run", "N 00 0", "1559", 0, "cooked after"),
    console_case("break_in_the_banner_restores_the_mode", "B 40 2", "1559", 1, "any"),
    # Every call handed back with DF set and ESP's upper half garbage.
    HookCase("glove_box_every_call", "G FF 0", None, b"Y", glove_check),
]


def main():
    args = dosbox.arguments(__doc__, "VELTRIM.COM", "HOOK21.COM and STUFFKEY.COM", model=True)
    import veltrim_model as model
    if dosbox.missing():
        return dosbox.SKIP
    expected = Expected(model)
    counts = count_calls(args)

    session = new_session("hook-breaks", args)
    try:
        points = []
        for code, name in FUNCTIONS:
            for k in range(1, counts[code] + 1):
                place = "P%03d" % len(points)
                station(session, place)
                hooked_run(session, place, "B %s %X" % (code, k))
                points.append((place, name, k))
        hook_places = []
        for number, case in enumerate(HOOK_CASES):
            place = "H%03d" % number
            station(session, place, case.key)
            if case.stuffed is None:
                hooked_run(session, place, case.plan)
            else:
                session.run("C:\\HOOK21.COM ARM " + case.plan)
                session.run("C:\\STUFFKEY.COM " + case.stuffed)
                session.run("C:\\VELTRIM.COM")
                session.record_exit_code("\\" + place)
                session.run("C:\\HOOK21.COM REPORT >REP")
            session.run("C:\\HOOK21.COM ARM N 00 0")
            hook_places.append((place, case))
        log = session.start(timeout=240)

        failed = 0
        for place, name, k in points:
            faults = []
            rep = report(session, place)
            if rep is None or rep[1] != 1:
                faults.append("the break was not raised")
            code = session.exit_code("\\" + place)
            found = system_files(session, place)
            if code != 1 and not (code == 0 and found == {TREE: expected.tree}):
                faults.append("exit code %r" % code)
            out = open(session.path(place, "OUT"), "rb").read()
            if not expected.out.startswith(out):
                faults.append("console bytes are not a prefix of the whole run's")
            fault = expected.state_fault(found)
            if fault:
                faults.append(fault)
            if faults:
                failed += 1
                print("FAIL break before %s %d:\n    %s" % (name, k, "\n    ".join(faults)))
        for place, case in hook_places:
            faults = case.check(session, place, expected, report(session, place),
                                session.exit_code("\\" + place))
            if faults:
                failed += 1
                print("FAIL %s:\n    %s" % (case.name, "\n    ".join(faults)))
        print("break points tried: %d (%s)" % (len(points), ", ".join(
            "%s %d" % (name, counts[code]) for code, name in FUNCTIONS)))
        return dosbox.report(len(points) + len(hook_places), failed, log)
    finally:
        dosbox.clean_up(session)


if __name__ == "__main__":
    sys.exit(main())
