# SPDX-License-Identifier: MIT
"""A plain model of what veltrim does to a station, used to work out the
expected bytes of the end-to-end case table.

It follows the program's behaviour as the README and docs/format.md give it,
step by step, and favours obviousness over speed: the list is held as one
bytes object, the tree as a bytearray.  make_cases.py checks it against the
examples of docs/format.md (the sample tree, the orders for 13 and 30 lines)
before writing any case.
"""

import os
import sys

# The shared record builder (tests/support/tree_bytes.py).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tree_bytes  # noqa: E402

WHITE_SPACE = b" \t\n\x0b\x0c\r"
PASS_PIECE = 98      # longest piece in the unordering passes
CONVERT_PIECE = 79   # longest piece in the conversion phase
RECORD = tree_bytes.RECORD


def console(text):
    """Console bytes of a text: every LF goes out as CR LF."""
    return text.replace("\n", "\r\n").encode("latin-1")


BANNER = console("VELTRIM v1.00, by ARNSEM\nConvert old HBB to the new HCB format.\n\n")
PROMPT = console("Do you want to continue?\nPress a Y to continue, any other key to exit.\n")


def line(text):
    return console(text + "\n")


# ---- Text-mode reading and pieces ------------------------------------------

def text_mode(raw):
    """The bytes a text-mode reader sees: 0x1A ends the file, CR is dropped."""
    end = raw.find(b"\x1a")
    if end >= 0:
        raw = raw[:end]
    return raw.replace(b"\r", b"")


def pieces(data, limit):
    """Splits bytes into pieces: up to and including LF, at most limit bytes."""
    result = []
    start = 0
    while start < len(data):
        lf = data.find(b"\n", start)
        end = len(data) if lf < 0 else lf + 1
        end = min(end, start + limit)
        result.append(data[start:end])
        start = end
    return result


def skip_white_space(data, at):
    while at < len(data) and data[at] in WHITE_SPACE:
        at += 1
    return at


def kept_text(piece):
    """What a pass keeps of a piece, or None when the piece is dropped."""
    start = skip_white_space(piece, 0)
    if start == len(piece) or piece[start] == 0:
        return None
    end = start
    while end < len(piece) and piece[end] not in (0x0D, 0x0A, 0x00):
        end += 1
    return piece[start:end]


# ---- Unordering passes -------------------------------------------------------

UTF16_MARKS = (b"\xff\xfe", b"\xfe\xff")
UTF8_MARK = b"\xef\xbb\xbf"


def one_pass(list_bytes, number):
    """One pass over the list: (console bytes, rewritten list).  Pass 1
    drops a UTF-8 byte-order mark at the list's very start; later passes
    read every byte as text."""
    if number == 1 and list_bytes.startswith(UTF8_MARK):
        list_bytes = list_bytes[len(UTF8_MARK):]
    out = console("  Pass number %d\n" % number)
    out += line("  Reading and splitting input file.....")
    buckets = [b""] * 12
    index = 0
    count = 1
    for piece in pieces(text_mode(list_bytes), PASS_PIECE):
        out += b"  Line %d\r" % count
        count += 1
        kept = kept_text(piece)
        if kept is not None:
            buckets[index] += kept + b"\r\n"
            index = (index + 1) % 12
    out += line("\n  Reassembing KORVALD.HBB file....")
    new_list = b""
    count = 1
    for bucket in buckets:
        for piece in pieces(bucket, PASS_PIECE):      # buckets are binary
            out += b"  Line %d\r" % count
            count += 1
            kept = kept_text(piece)
            if kept is not None:
                new_list += kept + b"\r\n"
    return out, new_list


def unorder(list_bytes):
    out = line("UNORDERING KORVALD.HBB....")
    for number in (1, 2, 3):
        pass_out, list_bytes = one_pass(list_bytes, number)
        out += pass_out
    return out, list_bytes


# ---- Scan of a piece ---------------------------------------------------------

def is_call_char(byte):
    return 0x41 <= byte <= 0x5A or 0x30 <= byte <= 0x39


def is_bbs_char(byte):
    return is_call_char(byte) or byte == 0x5F


def upper_case(piece):
    return bytes(b - 32 if 0x61 <= b <= 0x7A else b for b in piece)


def take_run(data, at, accept):
    end = at
    while end < len(data) and end - at < 6 and accept(data[end]):
        end += 1
    return data[at:end], end


def scan(piece):
    """(callsign, bbs) of an upper-cased piece, or None when it has no callsign."""
    zero = piece.find(b"\0")
    if zero >= 0:
        piece = piece[:zero]
    call, at = take_run(piece, skip_white_space(piece, 0), is_call_char)
    if not call:
        return None
    at = skip_white_space(piece, at)
    if at >= len(piece) or piece[at] != ord("@"):
        return call, b""
    bbs, _ = take_run(piece, skip_white_space(piece, at + 1), is_bbs_char)
    return call, bbs


# ---- The tree file -------------------------------------------------------------

class Damaged(Exception):
    pass


def fold(text):
    return upper_case(text)


def text_field(record, offset):
    field = record[offset:offset + 7]
    zero = field.find(b"\0")
    if zero < 0:
        raise Damaged()
    return bytes(field[:zero])


link_at = tree_bytes.link_at


def new_record(call, bbs):
    return tree_bytes.record(call, bbs)


def insert(tree, call, bbs):
    """Merges one pair into the tree (a bytearray); returns 1 for a new record.

    Raises Damaged, with the tree untouched, when the descent meets a record
    without terminating zeros, a negative link other than -1, a link beyond
    the file's end, or takes more steps than the file can hold records.  A
    link to the end, or to fewer than 23 bytes before it, is a free place."""
    length = len(tree)
    place = 0
    steps = 0
    while length - place >= RECORD:
        steps += 1
        if steps > length // RECORD:
            raise Damaged()
        record = bytearray(tree[place:place + RECORD])
        stored_call = text_field(record, 1)
        stored_bbs = text_field(record, 8)
        if fold(call) == fold(stored_call):
            if stored_bbs == bbs or record[0] != 0:
                return 0
            record[8:15] = bytes(7)
            record[1:1 + len(call) + 1] = call + b"\0"
            record[8:8 + len(bbs) + 1] = bbs + b"\0"
            record[0] = 0
            tree[place:place + RECORD] = record
            return 0
        link_offset = 15 if fold(call) < fold(stored_call) else 19
        link = link_at(record, link_offset)
        if link == -1:
            record[link_offset:link_offset + 4] = length.to_bytes(4, "little", signed=True)
            tree[place:place + RECORD] = record
            place = length
            break
        if link < 0 or link > length:
            raise Damaged()
        place = link
    tree[place:place + RECORD] = new_record(call, bbs)
    return 1


# ---- The whole run ---------------------------------------------------------------

class Station:
    """What a case starts from; run() fills in what it ends with."""

    def __init__(self, key, list_bytes=None, tree=None, no_system=False, tree_dir=False,
                 redo=None):
        self.key = key
        self.list = list_bytes
        self.tree = tree
        self.no_system = no_system
        self.tree_dir = tree_dir
        self.redo = redo  # SYSTEM/KORVALD.HCR: a rebuild in place hcbtool has not completed


def answers_yes(key):
    return len(key) > 0 and key[0] in b"Yy"


def convert(list_bytes, tree):
    """Conversion phase: (console bytes, exit code, tree after, list deleted)."""
    out = line("\nCONVERTING THE FILE....")
    tree = bytearray(tree or b"")
    count = 0
    progress = 0
    for piece in pieces(text_mode(list_bytes), CONVERT_PIECE):
        progress += 1
        out += b"\r  Line: %d" % progress
        entry = scan(upper_case(piece))
        if entry is None:
            continue
        try:
            count += insert(tree, *entry)
        except Damaged:
            # The failure line goes below the progress text, not behind it.
            return out + line("\nKORVALD.HCB file is damaged."), 1, bytes(tree), False
    out += console("\n\nDone, %d record written\n\n" % count)
    return out, 0, bytes(tree), True


def run(station):
    """(stdout bytes, exit code, list after or None, tree after or None)."""
    out = BANNER + PROMPT
    if not answers_yes(station.key):
        return out, 0, station.list, station.tree
    if station.tree_dir:
        # The tree is opened, and its journal looked at, before pass 1.
        return out + line("Cannot open KORVALD.HCB file."), 1, station.list, None
    if station.redo is not None:
        # Looked at once the tree is open, before the journal: nothing touched.
        return (out + line("KORVALD.HCR file is pending: run hcbtool first."), 1, station.list,
                station.tree)
    if station.list is None:
        out += line("UNORDERING KORVALD.HBB....") + console("  Pass number 1\n")
        return out + line("Unable to open KORVALD.HBB file."), 1, None, station.tree
    if station.list[:2] in UTF16_MARKS:
        # Refused where the list would be found missing: nothing written.
        out += line("UNORDERING KORVALD.HBB....") + console("  Pass number 1\n")
        return out + line("KORVALD.HBB file is UTF-16 text."), 1, station.list, station.tree
    pass_out, list_bytes = unorder(station.list)
    out += pass_out
    convert_out, code, tree, deleted = convert(list_bytes, station.tree)
    return out + convert_out, code, None if deleted else list_bytes, tree
