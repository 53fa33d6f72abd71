#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What only the DOS layer of the converter does, run in one headless DOSBox
session: the break handler's clean-up, the recovery of a list replacement
that a stop interrupted (files only: directories of the list's names are
left alone), the stale-bucket clean-up (names of the bucket form only),
bucket names that are taken, read-only files
(DOSBox runs as an unprivileged user, since root ignores read-only bits),
and real full disks (small tmpfs drives, where mounting is permitted).

Each case is a station directory before the run, one program run, and the
station after it.  Where VELTRIM.COM runs with the Y key, the expected console
bytes, list and tree come from the converter's model (tests/e2e), applied to
the list that the case says must be in place once recovery is done.
"""

import os
import stat
import sys

import dosbox

LIST = "KORVALD.HBB"
NEW_LIST = "KORVALD.HBN"
OLD_LIST = "KORVALD.HBO"
TREE = "KORVALD.HCB"
JOURNAL = "KORVALD.HCJ"
DIRECTORY = object()  # a file entry that is an empty directory


def lines(*texts):
    return b"".join(t.encode("latin-1") + b"\r\n" for t in texts)


OLD = lines(*("OLD%02d @ HUB1" % k for k in range(13)))
NEW = lines(*("NEW%02d @ HUB2" % k for k in range(14)))
PARTIAL = lines("NEW00 @ HUB2", "NEW01 @ HU")[:-2]


class Case:
    def __init__(self, name, before, program="VELTRIM", key=b"Y", in_place=None,
                 read_only=(), rc=None, out=None, after=None, stdin="KEY"):
        """before/after: SYSTEM's files by name (bytes or DIRECTORY).
        in_place: the list that recovery must leave, for the model; the
        expected output, exit code and files then follow from it, plus any
        directories of before."""
        self.name = name
        self.before = before
        self.program = program
        self.key = key
        self.read_only = read_only
        self.stdin = stdin
        self.rc, self.out, self.after = rc, out, after
        if in_place is not None:
            self.expect_run_with(in_place)

    def expect_run_with(self, list_bytes):
        import veltrim_model as model
        out, rc, list_after, tree_after = model.run(model.Station(self.key, list_bytes))
        self.out, self.rc = out, rc
        self.after = {n: v for n, v in self.before.items() if v is DIRECTORY}
        if list_after is not None:
            self.after[LIST] = list_after
        if tree_after is not None:
            self.after[TREE] = tree_after


def read_only_list_case():
    import veltrim_model as model
    pass_out, _ = model.one_pass(OLD, 1)
    heading = model.line("\n  Reassembing KORVALD.HBB file....")
    out = (model.BANNER + model.PROMPT + model.line("UNORDERING KORVALD.HBB....")
           + pass_out[:pass_out.index(heading) + len(heading)]
           + model.line("Cannot open KORVALD.HBB file."))
    return Case("read_only_list_is_kept", {LIST: OLD}, read_only=[LIST],
                rc=1, out=out, after={LIST: OLD})


def read_only_tree_case():
    import veltrim_model as model
    out, rc, list_after, _ = model.run(model.Station(b"Y", OLD, tree_dir=True))
    tree = model.tree_bytes.record("", "", left=0, right=0)  # an empty callsign, links 0
    return Case("read_only_tree_is_kept", {LIST: OLD, TREE: tree}, read_only=[TREE],
                rc=rc, out=out, after={LIST: list_after, TREE: tree})


def no_list_case(name, before):
    """A station where recovery must find no list: the run stops at pass 1,
    and only the directories of before stay."""
    case = Case(name, before)
    case.expect_run_with(None)
    return case


def kept_names_case(name, before, kept):
    """The run over OLD, leaving the files named in kept as they were."""
    case = Case(name, before, in_place=OLD)
    case.after.update({n: before[n] for n in kept})
    return case


def new_list_directory_case():
    # Recovery puts the old list back; the directory stays, and stops the
    # new list of pass 1 from being made.
    case = read_only_list_case()
    case.name = "directory_named_new_list_not_recovered"
    case.before = {OLD_LIST: OLD, NEW_LIST: DIRECTORY}
    case.read_only = ()
    case.after = {LIST: OLD, NEW_LIST: DIRECTORY}
    return case


def cases():
    return [
        Case("break_removes_buckets_new_list", {LIST: OLD}, program="BRKTEST",
             rc=1, out=b"", after={LIST: OLD}),
        Case("stop_after_aside_finishes", {OLD_LIST: OLD, NEW_LIST: NEW}, in_place=NEW),
        Case("stop_without_new_list_undoes", {OLD_LIST: OLD}, in_place=OLD),
        Case("stop_before_delete_keeps_new", {LIST: NEW, OLD_LIST: OLD}, in_place=NEW),
        Case("unfinished_new_list_dropped", {LIST: OLD, NEW_LIST: PARTIAL}, in_place=OLD),
        Case("list_beside_both_is_kept", {LIST: NEW, OLD_LIST: OLD, NEW_LIST: PARTIAL},
             in_place=NEW),
        Case("refusal_recovers_nothing", {OLD_LIST: OLD, NEW_LIST: NEW}, key=b"N",
             rc=0, out=None, after={OLD_LIST: OLD, NEW_LIST: NEW}),
        # NUL is a device but not the console: read as redirected input,
        # whose end refuses (07h would wait on it).
        Case("input_from_nul_device_ends", {LIST: OLD}, key=b"", stdin="NUL",
             in_place=OLD),
        Case("lone_new_list_is_left_alone", {NEW_LIST: PARTIAL}, in_place=None,
             rc=1, after={NEW_LIST: PARTIAL}),
        Case("stale_buckets_removed", {LIST: OLD, "VELT0000.TMP": b"x", "VELT0042.TMP": b""},
             in_place=OLD),
        Case("taken_bucket_names_skipped",
             {LIST: OLD, "VELT0000.TMP": DIRECTORY, "VELT0005.TMP": DIRECTORY}, in_place=OLD),
        read_only_list_case(),
        read_only_tree_case(),
        # The clean-up takes only names of the form VELTnnnn.TMP (DOSBox
        # deletes read-only files, so an undeletable one is the in-memory
        # DOS's test).
        kept_names_case("clean_up_only_bucket_names",
                        {LIST: OLD, "VELT.TMP": b"a", "VELT0001.TMP": b"b", "VELTABCD.TMP": b"c",
                         "VELTRIM.TMP": b"d", "VELT12.TMP": b"e", "VELT0002.TMP": b""},
                        kept=["VELT.TMP", "VELTABCD.TMP", "VELTRIM.TMP", "VELT12.TMP"]),
        # Only files are recovered.
        no_list_case("directory_named_old_list_not_recovered", {OLD_LIST: DIRECTORY}),
        new_list_directory_case(),
    ]


# ---- Full disks ------------------------------------------------------------------

LONG_ENTRY = "C%05d @ HUB%d   and some words to make the line longer"
SHORT_ENTRY = "C%05d"


class FullDisk:
    """A station alone on a 64 KiB drive, partly taken by a filler file.  DOSBox
    writes through the host's buffered files, and a full host disk can then
    swallow bytes without a failed write.  The run must either finish exactly
    as the model says (message None) or end with the failure `message` on its
    last line, a complete list and no bucket left; a tree it leaves holds only
    sound records of the list's entries."""

    def __init__(self, name, entries, filler_kib, message, shape=LONG_ENTRY):
        self.name = name
        self.list = lines(*((shape % (k, k % 4) if shape.count("%") == 2 else shape % k)
                            for k in range(entries)))
        self.filler_kib = filler_kib
        self.message = message

    def expected_out(self):
        """The whole console output where it is fixed, or None."""
        return None


class LostBucket(FullDisk):
    """The buckets fit in their buffers, and the disk fills when they are
    flushed at the end of pass 1's splitting: DOSBox drops the error, and the
    bytes are found missing when the first bucket is read back, right after
    the reassembly heading.  A full disk: the write side's message."""

    def expected_out(self):
        import veltrim_model as model
        pass_out = model.one_pass(self.list, 1)[0]
        heading = model.line("\n  Reassembing KORVALD.HBB file....")
        cut = pass_out.index(heading) + len(heading)
        return (model.BANNER + model.PROMPT + model.line("UNORDERING KORVALD.HBB....")
                + pass_out[:cut]
                + model.line(self.message))


FULL_DISKS = [
    LostBucket("full_disk_while_buckets_flush", 85, 56, "Cannot write temporary file."),
    FullDisk("full_disk_in_reassembly", 85, 50, "Cannot write KORVALD.HBB file."),
    FullDisk("full_disk_large_list", 600, 0, "Cannot write KORVALD.HBB file."),
    FullDisk("full_disk_in_splitting", 900, 0, "Cannot write temporary file."),
    # Short lines: the passes fit, the tree (23 bytes an entry) does not.
    FullDisk("full_disk_in_conversion", 2200, 0, "Cannot write KORVALD.HCB file.", SHORT_ENTRY),
    FullDisk("room_enough", 85, 8, None),
]


def tree_faults(tree, list_bytes):
    """What is wrong with a tree left by a stopped run: a link to bytes that
    are not a whole record, a record reached twice, a callsign not in the list."""
    import veltrim_model as model
    tree_bytes = model.tree_bytes
    calls = {line.split(b" ")[0] for line in list_bytes.split(b"\r\n") if line}
    faults = []
    seen = set()
    todo = [0] if len(tree) >= tree_bytes.RECORD else []
    while todo and not faults:
        at = todo.pop()
        if at in seen:
            faults.append("record %d reached twice" % at)
            break
        seen.add(at)
        call = tree[at + 1:at + 8].split(b"\0")[0]
        if call not in calls:
            faults.append("record %d holds %r, not in the list" % (at, call))
        for link in (tree_bytes.link_at(tree, at + 15), tree_bytes.link_at(tree, at + 19)):
            if link == tree_bytes.NO_LINK:
                continue
            if link < 0 or link + tree_bytes.RECORD > len(tree):
                faults.append("record %d links to %d, past the %d bytes" % (at, link, len(tree)))
            else:
                todo.append(link)
    return faults


def check_full_disk(session, place, host, case):
    import veltrim_model as model
    faults = []
    code = session.exit_code("\\" + place)
    out = open(session.path(place, "OUT"), "rb").read()
    system = os.path.join(host, "SYSTEM")
    found = {n: open(os.path.join(system, n), "rb").read() for n in os.listdir(system)}
    if code == 0:
        want_out, _, _, want_tree = model.run(model.Station(b"Y", case.list))
        if case.message is not None:
            faults.append("the run did not meet a full disk")
        if out != want_out:
            faults.append("console bytes differ at completion")
        if found != {TREE: want_tree}:
            faults.append("SYSTEM after completion: %s" % sorted(found))
        return faults
    if code != 1:
        return ["exit code %r" % code]
    last_line = out.rstrip(b"\r\n").split(b"\n")[-1].split(b"\r")[-1]
    if case.message is None or last_line != case.message.encode():
        faults.append("ended with %r, expected %r" % (last_line, case.message))
    want_out = case.expected_out()
    if want_out is not None and out != want_out:
        faults.append("console bytes differ: expected ...%r, got ...%r" % (want_out[-90:], out[-90:]))
    # Up to the failure the console is the whole run's; a line a progress
    # text left open (no CR at its end) is ended, one ended by a CR is
    # written over by the failure's line.
    whole_out = model.run(model.Station(b"Y", case.list))[0]
    before = out[:len(out) - len(model.line(case.message or ""))]
    if before.endswith(b"\r\n") and before[-3:-2] not in (b"\r", b"\n"):
        before = before[:-2]
    if case.message is not None and not whole_out.startswith(before):
        faults.append("console bytes before the failure are not the whole run's: ...%r"
                      % before[-60:])
    complete = [case.list]
    for number in (1, 2, 3):
        complete.append(model.one_pass(complete[-1], number)[1])
    # A conversion that ran out of room leaves the tree's journal: its
    # marker lets the next run take back the records it appended.
    journal_allowed = {JOURNAL} if b"CONVERTING THE FILE" in out else set()
    if set(found) - {TREE} - journal_allowed != {LIST}:
        faults.append("SYSTEM after the failure: %s" % sorted(found))
    elif found[LIST] not in complete:
        faults.append("the list is not complete: %d bytes" % len(found[LIST]))
    if TREE in found:
        faults += tree_faults(found[TREE], case.list)
    return faults


def describe(value):
    return "a directory" if value is DIRECTORY else "%d bytes" % len(value)


def check(session, place, case):
    faults = []
    code = session.exit_code("\\" + place)
    if code != case.rc:
        faults.append("exit code %r, expected %r" % (code, case.rc))
    out = open(session.path(place, "OUT"), "rb").read()
    if case.out is not None and out != case.out:
        faults.append("console bytes differ: expected %r..., got %r..." % (case.out[-60:], out[-60:]))
    system = session.path(place, "SYSTEM")
    found = {}
    for name in os.listdir(system):
        path = os.path.join(system, name)
        found[name] = DIRECTORY if os.path.isdir(path) else open(path, "rb").read()
    for name in sorted(set(found) | set(case.after)):
        want, got = case.after.get(name), found.get(name)
        if want is None:
            faults.append("%s left in SYSTEM (%s)" % (name, describe(got)))
        elif got is None:
            faults.append("%s is missing" % name)
        elif want is not got and want != got:
            faults.append("%s: expected %s, found %s" % (name, describe(want), describe(got)))
    return faults


def main():
    args = dosbox.arguments(__doc__, "VELTRIM.COM", "BRKTEST.COM", model=True)
    if dosbox.missing():
        return dosbox.SKIP
    if not dosbox.can_drop_privileges():
        print("SKIP: running as root without setpriv; read-only files would be writable")
        return dosbox.SKIP

    session = dosbox.Session("layer")
    try:
        session.copy_in(os.path.join(args.programs, "VELTRIM.COM"), "VELTRIM.COM")
        session.copy_in(os.path.join(args.helpers, "BRKTEST.COM"), "BRKTEST.COM")
        table = cases()
        read_only = []
        for number, case in enumerate(table):
            place = "L%03d" % number
            os.makedirs(session.path(place, "SYSTEM"))
            for name, value in case.before.items():
                if value is DIRECTORY:
                    os.mkdir(session.path(place, "SYSTEM", name))
                else:
                    session.put("%s\\SYSTEM\\%s" % (place, name), value)
            read_only += [session.path(place, "SYSTEM", n) for n in case.read_only]
            session.put(place + "\\KEY", case.key)
            session.run("CD \\" + place)
            session.run("C:\\%s.COM <%s >OUT" % (case.program, case.stdin))
            session.record_exit_code("\\" + place)
        full_disks = []
        for number, case in enumerate(FULL_DISKS):
            letter = "DEFGHIJKLM"[number]
            host = session.small_disk(letter, "64k")
            if host is None:
                print("SKIP %s: mounting a tmpfs is not permitted here" % case.name)
                continue
            place = "F%03d" % number
            os.mkdir(session.path(place))
            session.put(place + "\\KEY", b"Y")
            os.mkdir(os.path.join(host, "SYSTEM"))
            with open(os.path.join(host, "SYSTEM", LIST), "wb") as f:
                f.write(case.list)
            with open(os.path.join(host, "FILLER"), "wb") as f:
                f.write(bytes(case.filler_kib * 1024))
            session.run("%s:" % letter)
            session.run("C:\\VELTRIM.COM <C:\\%s\\KEY >C:\\%s\\OUT" % (place, place))
            session.record_exit_code("C:\\" + place)
            session.run("C:")
            full_disks.append((place, host, case))
        log = session.start(read_only=read_only)
        failed = 0
        for number, case in enumerate(table):
            faults = check(session, "L%03d" % number, case)
            if faults:
                failed += 1
                print("FAIL %s:\n    %s" % (case.name, "\n    ".join(faults)))
        for place, host, case in full_disks:
            faults = check_full_disk(session, place, host, case)
            if faults:
                failed += 1
                print("FAIL %s:\n    %s" % (case.name, "\n    ".join(faults)))
        total = len(table) + len(full_disks)
        return dosbox.report(total, failed, log)
    finally:
        dosbox.clean_up(session)


if __name__ == "__main__":
    sys.exit(main())
