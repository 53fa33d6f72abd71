# SPDX-License-Identifier: MIT
"""Bytes of veltrim's journal (KORVALD.HCJ) for the Python tests, written
field by field like journal_bytes.h, apart from the encoder under test.

A head of 32 bytes: "KVJ2", the tree's synced length, its root's key
case-folded in 7 bytes and a zero, the marker (the length where the run's
appends began), the body's length, a CRC-32 (that of zip) of the body
continued over the head's first 24 bytes, 4 zeros.  Then one entry per
change: the record's place, its key (7 bytes), the record's first byte
changed and how many, the old bytes, the new bytes.  Integers
little-endian.
"""

import zlib

from tree_bytes import field

HEAD = 32
MAGIC = b"KVJ2"
OLD_MAGIC = b"KVJ1"


def u32(value):
    return (value & 0xFFFFFFFF).to_bytes(4, "little")


def entry(place, key, first, old, new):
    """One change: the record at place (its key), bytes from first on."""
    assert len(old) == len(new) and 0 < len(old) < 23
    return u32(place) + field(key) + bytes([first, len(old)]) + bytes(old) + bytes(new)


def journal(synced_length, root_key, marker, entries=(), magic=MAGIC):
    """A committed journal of the given entries (bytes from entry())."""
    body = b"".join(entries)
    head = magic + u32(synced_length) + field(root_key) + b"\0" + u32(marker) + u32(len(body))
    crc = zlib.crc32(head, zlib.crc32(body))
    return head + u32(crc) + bytes(4) + body


def fields_of(data, place, first, count):
    """The count bytes of the record at place from its byte first on."""
    return bytes(data[place + first:place + first + count])
