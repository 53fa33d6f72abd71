#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the end-to-end case table of veltrim into cases/ beside this file.

Each case below names what the station holds before the run (list, tree,
key pressed); the expected console bytes, list, tree and exit code come from
veltrim_model.py, which is first checked against the examples of
docs/format.md (the sample tree, the orders the passes leave).  Run it after changing a case; `make_cases.py --check` (a CTest
test) fails when the committed files differ from what it would write.
"""

import os
import shutil
import sys

import veltrim_model as model
from tree_bytes import SAMPLE_TREE, record

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = os.path.join(HERE, "cases")


def lines(*texts):
    """List bytes: each text (str or bytes) followed by CR LF."""
    return b"".join((t.encode("latin-1") if isinstance(t, str) else t) + b"\r\n" for t in texts)


def numbered(count, shape="CALL%02d @ HUB%d"):
    """count entries, sorted by callsign, in the given shape."""
    return [shape % (k, k % 4) for k in range(count)]


# ---- Checks of the model against the examples of docs/format.md -------------

SAMPLE_LIST = lines("KILO @ HUB1", "ECHO @ HUB2", "TANGO @ HUB1",
                    "ECHO @ HUB3", "GOLF @ HUB1", "TANGO @ HUB1")


def order_after(count, passes):
    names = ["L%d" % k for k in range(count)]
    data = lines(*names)
    for number in range(1, passes + 1):
        _, data = model.one_pass(data, number)
    return data.decode().split("\r\n")[:-1]


def check_model():
    tree = bytearray()
    count = 0
    for call, bbs in [("KILO", "HUB1"), ("ECHO", "HUB2"), ("TANGO", "HUB1"),
                      ("ECHO", "HUB3"), ("GOLF", "HUB1"), ("TANGO", "HUB1")]:
        count += model.insert(tree, call.encode(), bbs.encode())
    assert bytes(tree) == SAMPLE_TREE and count == 4
    assert order_after(30, 1) == ["L%d" % k for k in
                                  (0, 12, 24, 1, 13, 25, 2, 14, 26, 3, 15, 27, 4, 16, 28,
                                   5, 17, 29, 6, 18, 7, 19, 8, 20, 9, 21, 10, 22, 11, 23)]
    assert order_after(30, 3) == ["L%d" % k for k in
                                  (0, 13, 3, 4, 17, 19, 9, 11, 15, 12, 25, 8, 16, 29, 27,
                                   21, 23, 20, 24, 2, 28, 6, 10, 14, 1, 18, 5, 26, 22, 7)]
    assert order_after(13, 1) == ["L%d" % k for k in (0, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)]
    assert order_after(13, 3) == ["L%d" % k for k in (0, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9)]
    assert order_after(12, 3) == ["L%d" % k for k in range(12)]
    for n in (1, 11, 12, 13, 25, 30, 47, 144, 145):
        q, r = divmod(n, 12)
        expected = [None] * n
        for k in range(n):
            expected[(k % 12) * q + min(k % 12, r) + k // 12] = "L%d" % k
        assert order_after(n, 1) == expected
    for text, call, bbs in SCAN_ROWS:
        entry = model.scan(model.upper_case(text))
        assert entry == ((call, bbs) if call is not None else None), text


# ---- The scan examples, one row a case --------------------------------------------

SCAN_ROWS = [
    (b"KILO @ HUB1", b"KILO", b"HUB1"),
    (b"kilo @ hub1", b"KILO", b"HUB1"),
    (b"KILO@HUB1", b"KILO", b"HUB1"),
    (b"  KILO\t@   HUB_9", b"KILO", b"HUB_9"),
    (b"KILO @ HUB1.#AREA.LAND", b"KILO", b"HUB1"),
    (b"KILO @ LONGHUB", b"KILO", b"LONGHU"),
    (b"A1B2C3 @ 4D5E6F", b"A1B2C3", b"4D5E6F"),
    (b"KILO", b"KILO", b""),
    (b"KILO @", b"KILO", b""),
    (b"KILO HUB1", b"KILO", b""),
    (b"KILO-5 @ HUB1", b"KILO", b""),
    (b"KILO/P @ HUB1", b"KILO", b""),
    (b"KILOMAX @ HUB1", b"KILOMA", b""),
    (b"KILO @ .HUB1", b"KILO", b""),
    (b"@ HUB1", None, None),
    (b"_KILO @ HUB1", None, None),
    (b"# KILO @ HUB1", None, None),
    (b"-KILO @ HUB1", None, None),
    (b"\x80KILO @ HUB1", None, None),
    (b"\xffKILO @ HUB1", None, None),
    (b"KILO\x0b@\x0cHUB1", b"KILO", b"HUB1"),
    (b"KI LO @ HUB1", b"KI", b""),
    (b"KIL\xe9 @ HUB1", b"KIL", b""),
    (b"KILO @ HUB\xe9", b"KILO", b"HUB"),
    (b"kilo @ hub_x.#nord", b"KILO", b"HUB_X"),
]

SCAN_NAMES = [
    "scan_plain", "scan_small_letters", "scan_no_blanks", "scan_tab_underscore",
    "scan_hierarchical_bbs", "scan_long_bbs", "scan_six_and_six", "scan_call_only",
    "scan_at_without_bbs", "scan_no_at_sign", "scan_hyphen_suffix", "scan_slash_suffix",
    "scan_seven_letter_call", "scan_dot_before_bbs", "scan_at_sign_first",
    "scan_underscore_first", "scan_hash_first", "scan_hyphen_first", "scan_byte_80_first",
    "scan_byte_ff_first", "scan_vt_ff_around_at", "scan_blank_inside_call",
    "scan_high_byte_in_call", "scan_high_byte_in_bbs", "scan_small_hierarchical",
]


# ---- The cases ------------------------------------------------------------------------

def long_line(head, length, tail=b""):
    """head, then blanks, then tail, length bytes in all."""
    body = head + b" " * (length - len(head) - len(tail)) + tail
    assert len(body) == length
    return body


# A root whose callsign has no zero: the first entry's descent stops there.
STOP_TREE = record("", "HUB1", call_field=b"KILOMAX")


def stopped(list_bytes):
    """The list over STOP_TREE: the run ends at its first entry, after the
    passes, with the list in the order they left."""
    return model.Station(b"Y", list_bytes, STOP_TREE)


def cases():
    c = {}
    y = b"Y"
    small_tree = record("KILO", "HUB1", left=23) + record("ECHO", "HUB2")

    # Keys at the prompt: only Y and y go on; nothing opened or changed.
    for name, key in [("key_n", b"N"), ("key_small_n", b"n"), ("key_enter", b"\r"),
                      ("key_line_feed", b"\n"), ("key_escape", b"\x1b"),
                      ("key_ctrl_c", b"\x03"), ("key_extended_up", b"\x00\x48"),
                      ("key_extended_y_code", b"\x00\x59"),
                      ("key_extended_small_y_code", b"\x00\x79"),
                      ("key_end_of_input", b""), ("key_space", b" ")]:
        c[name] = model.Station(key, SAMPLE_LIST, small_tree)
    c["key_n_no_list"] = model.Station(b"N")
    c["key_small_y"] = model.Station(b"y", SAMPLE_LIST)
    c["key_y_typed_ahead_with_more"] = model.Station(b"YN\r", SAMPLE_LIST)

    # Missing and empty lists.
    c["no_list"] = model.Station(y)
    c["no_list_tree_kept"] = model.Station(y, None, small_tree)
    c["no_system_dir"] = model.Station(y, no_system=True)
    c["empty_list"] = model.Station(y, b"")
    c["empty_list_tree_kept"] = model.Station(y, b"", small_tree)
    c["blank_lines_only"] = model.Station(y, b"\r\n   \r\n\t\x0b\x0c\r\n\n")
    c["eof_mark_first"] = model.Station(y, b"\x1aKILO @ HUB1\r\n")

    # The sample list and the orders of docs/format.md.
    c["sample_list"] = model.Station(y, SAMPLE_LIST)
    # A tree that cannot be opened stops the run before pass 1, the list as
    # found; a tree damaged at its root stops it at the first entry, after
    # the passes, so that the list keeps the order they left.
    c["sample_list_tree_dir"] = model.Station(y, SAMPLE_LIST, tree_dir=True)
    for n in (13, 30):
        c["order_%d_tree_dir" % n] = model.Station(y, lines(*numbered(n)), tree_dir=True)
    for n in (12, 13, 25, 30):
        c["order_%d_stopped" % n] = stopped(lines(*numbered(n)))
        c["order_%d_tree" % n] = model.Station(y, lines(*numbered(n)))
    c["order_145_stopped"] = stopped(lines(*numbered(145, "C%03d @ HUB%d")))
    c["order_13_blank_lines_between"] = stopped(
        b"".join(b"\r\n  \r\n" + lines(t) for t in numbered(13)))

    # The scan of a piece, one row of SCAN_ROWS a case.
    for name, (text, _, _) in zip(SCAN_NAMES, SCAN_ROWS):
        c[name] = model.Station(y, lines(text))

    # Pieces of the conversion phase (lines up to 98 bytes after the passes).
    c["convert_line_78"] = model.Station(y, lines(long_line(b"KILO @ HUB1", 78)))
    c["convert_line_79"] = model.Station(y, lines(long_line(b"KILO @ HUB1", 79)))
    c["convert_line_80_call_at_80"] = model.Station(y, lines(long_line(b"KILO @ HUB1", 80, b"Z")))
    c["convert_line_98_two_entries"] = model.Station(
        y, lines(long_line(b"KILO @ HUB1", 79) + b"ECHO @ HUB2" + b" " * 8))
    c["convert_piece_two_blank_start"] = model.Station(
        y, lines(long_line(b"KILO @ HUB1", 79) + b"  tango@hub3", long_line(b"GOLF", 79) + b"@X"))
    c["convert_call_cut_by_piece"] = model.Station(y, lines(long_line(b"AB", 77) + b"ECHO @ HUB2"))
    c["convert_piece_one_at_79"] = model.Station(y, lines(long_line(b"KILO", 78) + b"@HUB1"))

    # The passes: piece length, line ends and the bytes of the list.
    for length in (96, 97, 98, 99):
        c["pass_line_%d" % length] = stopped(
            lines(long_line(b"KILO @ HUB1", length, b"X"), "ECHO @ HUB2"))
    c["pass_line_120"] = stopped(
        lines(long_line(b"KILO @ HUB1", 98) + b"   ECHO @ HUB2" + b" " * 5 + b"Y", "TANGO @ HUB3"))
    c["pass_line_120_converted"] = model.Station(
        y, lines(long_line(b"KILO @ HUB1", 98) + b"   ECHO @ HUB2" + b" " * 5 + b"Y"))
    c["pass_line_300"] = stopped(lines(b"A" * 300))
    c["pass_line_98_converted"] = model.Station(
        y, lines(long_line(b"KILO @ HUB1", 98, b"NOVEMBER")))
    c["pass_cr_alone"] = stopped(b"".join(b"CALL%02d @ HUB1\r" % k for k in range(10)))
    c["pass_cr_alone_converted"] = model.Station(
        y, b"".join(b"CALL%02d @ HUB1\r" % k for k in range(10)))
    c["pass_lf_alone"] = stopped(b"KILO @ HUB1\nECHO @ HUB2\n")
    c["pass_cr_inside_line"] = stopped(b"KI\rLO @ HUB1\r\nECHO @\r HUB2\r\n")
    c["pass_last_line_without_lf"] = stopped(b"KILO @ HUB1\r\nECHO @ HUB2")
    c["pass_eof_mark_between_lines"] = stopped(b"KILO @ HUB1\r\n\x1aECHO @ HUB2\r\n")
    c["pass_eof_mark_inside_line"] = stopped(b"KILO @ HUB1\r\nECHO @ HU\x1aB2\r\nTANGO\r\n")
    c["pass_zero_bytes"] = stopped(
        b"KILO @ HUB1\x00 lost\r\n  \x00ECHO @ HUB2\r\n\x00\r\nGOLF\x00@HUB3\r\n")
    c["pass_zero_bytes_converted"] = model.Station(
        y, b"KILO @ HUB1\x00 lost\r\n  \x00ECHO @ HUB2\r\n\x00\r\nGOLF\x00@HUB3\r\n")
    c["pass_high_bytes"] = stopped(b"\x80KILO\r\n\xa0ECHO @ HUB2\r\nGOLF \xe9\xff\r\n\x85\r\n")
    c["pass_leading_vt_ff"] = stopped(
        b"\x0b\x0cKILO @ HUB1\x0b\x0c\r\n\x0c  ECHO\x0b@ HUB2\r\n")
    c["pass_trailing_blanks"] = stopped(b"  KILO @ HUB1   \t\r\n\tECHO @ HUB2 \r\n")
    c["pass_leading_blanks_converted"] = model.Station(
        y, b"   kilo @ hub1   \r\n\t\techo\t@\thub2\t\r\n")

    # Lists saved by Windows' own tools: UTF-16 is refused before anything is
    # written; a UTF-8 byte-order mark at the very start is dropped by pass 1.
    # Such bytes anywhere else, or at the start of what pass 1 wrote, are text.
    c["utf16_little_endian"] = model.Station(
        y, "KILO @ HUB1\r\nECHO @ HUB2\r\n".encode("utf-16"), small_tree)
    c["utf16_big_endian"] = model.Station(y, b"\xfe\xff" + "KILO @ HUB1\r\n".encode("utf-16-be"))
    c["utf16_mark_alone"] = model.Station(y, b"\xff\xfe", small_tree)
    c["utf16_half_mark"] = model.Station(y, b"\xffKILO @ HUB1\r\nECHO @ HUB2\r\n")
    c["utf16_mark_after_blanks"] = model.Station(
        y, b"  \xff\xfeKILO @ HUB1\r\nECHO @ HUB2\r\n")
    c["utf8_mark"] = model.Station(y, b"\xef\xbb\xbf" + SAMPLE_LIST)
    c["utf8_mark_stopped"] = stopped(b"\xef\xbb\xbf" + lines(*numbered(13)))
    c["utf8_mark_alone"] = model.Station(y, b"\xef\xbb\xbf")
    c["utf8_mark_twice"] = stopped(b"\xef\xbb\xbf\xef\xbb\xbfKILO @ HUB1\r\nECHO\r\n")
    c["utf8_mark_cut_short"] = model.Station(y, b"\xef\xbbKILO @ HUB1\r\nECHO @ HUB2\r\n")
    c["utf8_mark_after_blank_line"] = stopped(b"\r\n\xef\xbb\xbfKILO @ HUB1\r\nECHO @ HUB2\r\n")
    c["utf8_mark_cr_first"] = model.Station(y, b"\r\xef\xbb\xbfKILO @ HUB1\r\n")

    # Existing trees.
    c["tree_merge_new_keys"] = model.Station(y, lines("ALFA @ HUB9", "ZULU @ HUB8", "HOTEL"),
                                             SAMPLE_TREE)
    c["tree_update_bbs"] = model.Station(y, lines("ECHO @ HUB7"), SAMPLE_TREE)
    c["tree_same_bbs_unchanged"] = model.Station(y, lines("KILO @ HUB1", "golf @ hub1"),
                                                 SAMPLE_TREE)
    c["tree_all_known_count_0"] = model.Station(
        y, lines("KILO @ HUB1", "ECHO @ HUB5", "TANGO @ HUB1", "GOLF"), SAMPLE_TREE)
    c["tree_empty_bbs_clears"] = model.Station(
        y, lines("GOLF"), record("GOLF", "", bbs_field=b"LONGHU\0"))
    c["tree_shorter_bbs_no_trace"] = model.Station(
        y, lines("GOLF @ AB"), record("GOLF", "", bbs_field=b"LONGHU\0"))
    # An update clears all seven bytes of the BBS field, also those behind
    # its zero, up to the last.
    c["tree_update_bytes_behind_zero"] = model.Station(
        y, lines("GOLF @ HUB1"), record("GOLF", "", bbs_field=b"AB\0WXYZ"))
    c["tree_status_set_kept"] = model.Station(
        y, lines("KILO @ HUB2"), record("KILO", "HUB1", status=1))
    c["tree_status_set_gets_link"] = model.Station(
        y, lines("ECHO @ HUB2", "TANGO @ HUB3"),
        record("KILO", "HUB1", status=7, call_field=b"KILO\0\x33\x44"))
    for size in (1, 11, 22):
        c["tree_fragment_%d" % size] = model.Station(
            y, lines("KILO @ HUB1", "ECHO @ HUB2"), bytes(range(0x41, 0x41 + size)))
    c["tree_trailing_fragment"] = model.Station(y, lines("ALFA @ HUB9", "ZULU"),
                                                SAMPLE_TREE + b"\x01\x02\x03\x04\x05")
    # What that merge leaves: a fragment with two records behind it, both
    # linked from before it (on both sides of the root), merged into again.
    _, _, _, behind = model.run(c["tree_trailing_fragment"])
    c["tree_records_behind_fragment"] = model.Station(y, lines("BRAVO @ HUB2", "YANKEE @ HUB3"),
                                                      behind)
    c["tree_link_to_end"] = model.Station(y, lines("ECHO @ HUB2", "TANGO @ HUB3"),
                                          record("KILO", "HUB1", left=23))
    c["tree_link_to_end_exactly"] = model.Station(
        y, lines("ECHO @ HUB2"), record("KILO", "HUB1", left=46) + record("ZULU", "HUB9"))
    c["tree_link_into_fragment"] = model.Station(
        y, lines("TANGO @ HUB3", "ALFA"), record("KILO", "HUB1", right=23) + b"\x07" * 9)
    c["tree_link_into_last_record"] = model.Station(
        y, lines("TANGO @ HUB3"), record("KILO", "HUB1", right=30) + record("ZULU", "HUB9"))
    c["tree_link_to_end_status_set"] = model.Station(
        y, lines("TANGO @ HUB3"), record("KILO", "HUB1", right=23, status=2))
    c["tree_key_case_same_bbs"] = model.Station(y, lines("KILO @ HUB1"),
                                                record("Kilo", "HUB1"))
    c["tree_key_case_other_bbs"] = model.Station(
        y, lines("KILO @ HUB2"), record("Kilo", "HUB1", call_field=b"Kilo\0\x55\x66"))
    c["tree_key_case_descent"] = model.Station(y, lines("KILP @ HUB2", "KILN @ HUB3"),
                                               record("kilo", "HUB1"))
    c["tree_bbs_case"] = model.Station(y, lines("KILO @ HUB1"), record("KILO", "hub1"))
    c["tree_six_char_fields"] = model.Station(y, lines("ABCDEF @ UVWXYZ"),
                                              record("KILO", "HUB1"))
    c["key_order_prefix"] = model.Station(y, lines("AB @ X", "ABC @ Y"))
    c["key_order_prefix_reversed"] = model.Station(y, lines("ABC @ Y", "AB @ X"))
    c["key_order_digits_first"] = model.Station(y, lines("A1 @ X", "9A @ Y", "Z9", "0"))

    # A rebuild in place that hcbtool has not completed (its redo beside the
    # tree, with a tree or without): the run stops before pass 1, the list,
    # the tree and the redo as they were.
    redo = b"KVHCBRD1" + bytes(24) + b"\x01\x02\x03\x04"
    c["redo_pending"] = model.Station(y, SAMPLE_LIST, SAMPLE_TREE, redo=redo)
    c["redo_pending_no_tree"] = model.Station(y, SAMPLE_LIST, redo=redo)
    c["redo_pending_key_n"] = model.Station(b"N", SAMPLE_LIST, SAMPLE_TREE, redo=redo)

    # Damaged trees: the run stops at the line that meets the damage.
    cycle = record("KILO", "HUB1", right=0)
    c["damaged_cycle"] = model.Station(y, lines("ECHO @ HUB2", "TANGO @ HUB3", "ALFA"), cycle)
    c["damaged_cycle_two_records"] = model.Station(
        y, lines("ZULU @ HUB2"), record("KILO", "HUB1", right=23) + record("TANGO", "", right=0))
    c["damaged_link_past_end"] = model.Station(
        y, lines("ECHO @ HUB2", "TANGO @ HUB3"), record("KILO", "HUB1", left=24))
    c["damaged_link_far_past_end"] = model.Station(
        y, lines("TANGO @ HUB3"), record("KILO", "HUB1", right=0x40000000) + record("ZULU", ""))
    c["damaged_negative_link"] = model.Station(y, lines("ECHO @ HUB2"),
                                               record("KILO", "HUB1", left=-23))
    c["damaged_call_no_zero"] = model.Station(y, lines("ECHO @ HUB2"),
                                              record("", "HUB1", call_field=b"KILOMAX"))
    c["damaged_bbs_no_zero"] = model.Station(y, lines("KILO @ HUB2"),
                                             record("KILO", "", bbs_field=b"LONGHUB"))

    # Duplicate callsigns: the last one merged in the final order wins.
    c["duplicates_last_wins"] = model.Station(
        y, lines("KILO @ HUB1", "kilo @ hub2", "ECHO", "KILO @ HUB1", "KILO"))
    c["duplicates_13_pass_order"] = model.Station(
        y, lines(*["KILO @ HUB%d" % k for k in range(13)]))
    c["duplicates_30_pass_order"] = model.Station(
        y, lines(*["%s @ B%02d" % ("KILO" if k % 3 else "ECHO", k) for k in range(30)]))
    return c


# ---- Writing the table ----------------------------------------------------------------

def case_files(station):
    out, code, list_after, tree_after = model.run(station)
    if station.tree == STOP_TREE:
        assert code == 1 and list_after is not None, "a stopped row must stop after the passes"
    files = {"key": station.key, "out": out, "rc": b"%d\n" % code}
    if station.list is not None:
        files["list"] = station.list
    if station.tree is not None:
        files["tree"] = station.tree
    if list_after is not None:
        files["list.after"] = list_after
    if tree_after is not None:
        files["tree.after"] = tree_after
    if station.no_system:
        files["no_system"] = b""
    if station.tree_dir:
        files["tree_dir"] = b""
    if station.redo is not None:
        files["redo"] = station.redo
    return files


def wanted_table():
    table = {}
    for name, station in cases().items():
        assert len(name) <= 30 and name.replace("_", "").isalnum() and name.islower(), name
        table[name] = case_files(station)
    return table


def present_table():
    table = {}
    if not os.path.isdir(CASES):
        return table
    for name in sorted(os.listdir(CASES)):
        folder = os.path.join(CASES, name)
        if os.path.isdir(folder):
            table[name] = {}
            for file in os.listdir(folder):
                with open(os.path.join(folder, file), "rb") as f:
                    table[name][file] = f.read()
    return table


def write_table(table):
    for name in os.listdir(CASES):
        if os.path.isdir(os.path.join(CASES, name)) and name not in table:
            shutil.rmtree(os.path.join(CASES, name))
    for name, files in table.items():
        folder = os.path.join(CASES, name)
        if os.path.isdir(folder):
            shutil.rmtree(folder)
        os.makedirs(folder)
        for file, data in files.items():
            with open(os.path.join(folder, file), "wb") as f:
                f.write(data)


def main():
    check_model()
    table = wanted_table()
    if "--check" in sys.argv[1:]:
        present = present_table()
        stale = sorted(n for n in set(table) | set(present) if table.get(n) != present.get(n))
        if stale:
            print("cases out of date (run make_cases.py): " + ", ".join(stale))
            return 1
        print("%d cases up to date" % len(table))
        return 0
    os.makedirs(CASES, exist_ok=True)
    write_table(table)
    print("%d cases written to %s" % (len(table), CASES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
