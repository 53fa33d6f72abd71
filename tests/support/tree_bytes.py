# SPDX-License-Identifier: MIT
"""Tree-file bytes for the Python tests, written field by field like
tree_bytes.h: status, callsign and BBS zero-filled, links little-endian.

Shared by the case-table generator (make_cases.py), the model of the run
(veltrim_model.py) and the DOS scripts, so that one builder writes every
record they expect.
"""

RECORD = 23
NO_LINK = -1


def field(text):
    """A 7-byte field holding text (str or bytes) and zeros after it."""
    data = text.encode("latin-1") if isinstance(text, str) else bytes(text)
    assert len(data) <= 7, data
    return data.ljust(7, b"\0")


def record(call, bbs, left=NO_LINK, right=NO_LINK, status=0, call_field=None, bbs_field=None):
    """One 23-byte record; the *_field arguments give all 7 bytes as they are."""
    call_bytes = call_field if call_field is not None else field(call)
    bbs_bytes = bbs_field if bbs_field is not None else field(bbs)
    assert len(call_bytes) == 7 and len(bbs_bytes) == 7
    return (bytes([status]) + call_bytes + bbs_bytes
            + left.to_bytes(4, "little", signed=True) + right.to_bytes(4, "little", signed=True))


def link_at(data, offset):
    return int.from_bytes(data[offset:offset + 4], "little", signed=True)


# The sample tree of docs/format.md: the 92 bytes (KILO, ECHO, TANGO, GOLF)
# that the sample list's six entries give, byte for byte as drawn there.
SAMPLE_TREE = bytes.fromhex(
    "00 4B 49 4C 4F 00 00 00 48 55 42 31 00 00 00 17 00 00 00 2E 00 00 00"
    "00 45 43 48 4F 00 00 00 48 55 42 33 00 00 00 FF FF FF FF 45 00 00 00"
    "00 54 41 4E 47 4F 00 00 48 55 42 31 00 00 00 FF FF FF FF FF FF FF FF"
    "00 47 4F 4C 46 00 00 00 48 55 42 31 00 00 00 FF FF FF FF FF FF FF FF")
