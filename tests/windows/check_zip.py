#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""check_zip.py ZIP --version VERSION [--maps DIR]: the Windows zip holds
one folder, korvald-tools-VERSION-windows-x64, with the three programs,
README.TXT and LICENSE.TXT; both texts have CR LF line ends only; LICENSE.TXT
holds the sources' LICENSE; each program carries no symbol table and no
debug section, and its version information says VERSION.  With --maps (the
folder of the programs' linker maps, NAME.map), every part of the runtime
a program is linked from must have its notice in LICENSE.TXT."""

import argparse
import os
import re
import struct
import sys
import zipfile

PROGRAMS = ["drvprobe.exe", "hcbtool.exe", "veltrim.exe"]
TEXTS = ["LICENSE.TXT", "README.TXT"]
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

MINGW_W64 = "Copyright (c) 2009-2016 the mingw-w64 project"
LUCENT = "Copyright (C) 1997-2001 Lucent Technologies"
GCC_RUNTIME = "GCC RUNTIME LIBRARY EXCEPTION"
# mingw-w64's formatted printing and the gdtoa pieces under Lucent's terms.
GDTOA = ("dmisc|dtoa|g__fmt|g_dfmt|g_ffmt|g_xfmt|gdtoa|gethex|gmisc|hd_init|hexnan|misc|"
         "smisc|strtodg|strtof|strtopx|sum|ulp|mingw_pformat|mingw_pformatw")

# (what a linker map names, the notice LICENSE.TXT must hold for it); the
# first row that matches counts.  A part of the runtime that no row names
# is a fault: its notice must be found in its Debian package's copyright
# file, added to platform/windows/runtime_notices.txt, and named here.
NOTICES = [
    (r"/libmingwex\.a\(lib64_libmingwex_a-(%s)\.o\)$" % GDTOA, LUCENT),
    (r"/crt2u?\.o$", MINGW_W64),
    (r"/lib(mingw32|mingwex|kernel32|msvcrt)\.a\(", MINGW_W64),
    (r"/crt(begin|end)\.o$", GCC_RUNTIME),
    (r"/lib(gcc|gcc_eh|stdc\+\+)\.a\(", GCC_RUNTIME),
]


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


def fixed_version(image):
    """The file and product versions of the version information's fixed
    part (VS_FIXEDFILEINFO, found by its signature), as 'a.b.c.d'."""
    at = image.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        return None, None
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", image, at + 8)
    dotted = lambda ms, ls: "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    return dotted(file_ms, file_ls), dotted(product_ms, product_ls)


def version_string(image, key):
    """The value of a string of the version information (UTF-16), or None."""
    name = key.encode("utf-16-le") + b"\0\0"
    at = image.find(name)
    if at < 0:
        return None
    at += len(name)
    while image[at:at + 2] == b"\0\0":
        at += 2
    end = at
    while image[end:end + 2] != b"\0\0":
        end += 2
    return image[at:end].decode("utf-16-le")


def program_faults(name, image, version):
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
    numbers = ".".join((version.split(".") + ["0", "0", "0"])[:4])
    fixed = fixed_version(image)
    if fixed != (numbers, numbers):
        faults.append("%s's version information gives %s, not %s" % (name, fixed, numbers))
    for key in ("FileVersion", "ProductVersion"):
        said = version_string(image, key)
        if said != version:
            faults.append("%s's %s is %r, not %r" % (name, key, said, version))
    return faults


def runtime_parts(map_text):
    """The files outside the build that a linker map names: archive members
    (/path/lib.a(member.o)) and objects loaded whole (LOAD /path/crt2.o)."""
    parts = set()
    for line in map_text.splitlines():
        member = re.match(r"^(/usr/\S+\.a\([^)]*\))", line)
        loaded = re.match(r"^LOAD (/usr/\S+\.o)$", line)
        if member or loaded:
            parts.add((member or loaded).group(1))
    return sorted(parts)


def notice_faults(name, map_text, licence):
    faults = []
    parts = runtime_parts(map_text)
    if not parts:
        return ["%s's map names no part of the runtime: not a map of a static link" % name]
    for part in parts:
        notice = next((n for pattern, n in NOTICES if re.search(pattern, part)), None)
        if notice is None:
            faults.append("%s holds %s, whose notice check_zip.py does not know" % (name, part))
        elif notice not in licence:
            faults.append("%s holds %s, but LICENSE.TXT lacks its notice (%s)" % (name, part, notice))
    return faults


def text_faults(name, text):
    if not text or text.count(b"\n") != text.count(b"\r\n") or not text.endswith(b"\r\n"):
        return ["%s is missing or its lines do not all end in CR LF" % name]
    return []


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("zip")
    parser.add_argument("--version", required=True)
    parser.add_argument("--maps")
    args = parser.parse_args()
    folder = "korvald-tools-%s-windows-x64/" % args.version
    wanted = {folder + name for name in PROGRAMS + TEXTS}
    with zipfile.ZipFile(args.zip) as archive:
        names = {n for n in archive.namelist() if n != folder}
        files = {n[len(folder):]: archive.read(n) for n in names & wanted}
    faults = []
    if names != wanted:
        faults.append("holds %s, wanted %s" % (sorted(names), sorted(wanted)))
    for name in TEXTS:
        faults.extend(text_faults(name, files.get(name, b"")))
    licence = files.get("LICENSE.TXT", b"").replace(b"\r\n", b"\n").decode("utf-8", "replace")
    with open(os.path.join(TOP, "LICENSE"), encoding="utf-8") as f:
        if f.read() not in licence:
            faults.append("LICENSE.TXT does not hold the sources' LICENSE")
    for name in PROGRAMS:
        if name in files:
            faults.extend(program_faults(name, files[name], args.version))
        if args.maps:
            map_path = os.path.join(args.maps, name.replace(".exe", ".map"))
            if not os.path.exists(map_path):
                faults.append("no linker map of %s at %s" % (name, map_path))
                continue
            with open(map_path, encoding="utf-8", errors="replace") as f:
                faults.extend(notice_faults(name, f.read(), licence))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
