#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""check_zip.py ZIP: the Windows zip holds the three programs and README.TXT,
all at its top; README.TXT has CR LF line ends only; and the programs carry
no symbol table and no debug section."""

import struct
import sys
import zipfile

WANTED = {"veltrim.exe", "drvprobe.exe", "hcbtool.exe", "README.TXT"}
PROGRAMS = sorted(name for name in WANTED if name.endswith(".exe"))


def section_names(image):
    """The names of a PE image's sections, long ones (/N) looked up in the
    COFF string table; and whether a symbol table is there."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE image")
    count, symbols_at, symbol_count, optional_size = struct.unpack_from("<2xHxxxxIIH", image, pe + 4)
    strings_at = symbols_at + 18 * symbol_count
    names = []
    table = pe + 24 + optional_size
    for i in range(count):
        raw = image[table + 40 * i:table + 40 * i + 8].rstrip(b"\0")
        if raw.startswith(b"/") and symbols_at:
            start = strings_at + int(raw[1:])
            raw = image[start:image.index(b"\0", start)]
        names.append(raw.decode("latin-1"))
    return names, symbols_at != 0


def program_faults(name, image):
    try:
        names, has_symbols = section_names(image)
    except (ValueError, struct.error) as e:
        return ["%s: %s" % (name, e)]
    faults = []
    if has_symbols:
        faults.append("%s keeps its symbol table" % name)
    debug = [s for s in names if s.startswith(".debug") or s.startswith("/")]
    if debug:
        faults.append("%s keeps debug sections: %s" % (name, ", ".join(debug)))
    return faults


def main():
    with zipfile.ZipFile(sys.argv[1]) as archive:
        names = set(archive.namelist())
        readme = archive.read("README.TXT") if "README.TXT" in names else b""
        programs = {p: archive.read(p) for p in PROGRAMS if p in names}
    faults = []
    if names != WANTED:
        faults.append("holds %s, wanted %s" % (sorted(names), sorted(WANTED)))
    if not readme or readme.count(b"\n") != readme.count(b"\r\n") or not readme.endswith(b"\r\n"):
        faults.append("README.TXT is missing or its lines do not all end in CR LF")
    for name, image in sorted(programs.items()):
        faults.extend(program_faults(name, image))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
