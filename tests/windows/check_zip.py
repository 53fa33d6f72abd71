#!/usr/bin/env python3
"""check_zip.py ZIP: the Windows zip holds the three programs and README.TXT,
all at its top, and README.TXT has CR LF line ends only."""

import sys
import zipfile

WANTED = {"veltrim.exe", "drvprobe.exe", "hcbtool.exe", "README.TXT"}


def main():
    with zipfile.ZipFile(sys.argv[1]) as archive:
        names = set(archive.namelist())
        readme = archive.read("README.TXT") if "README.TXT" in names else b""
    faults = []
    if names != WANTED:
        faults.append("holds %s, wanted %s" % (sorted(names), sorted(WANTED)))
    if not readme or readme.count(b"\n") != readme.count(b"\r\n") or not readme.endswith(b"\r\n"):
        faults.append("README.TXT is missing or its lines do not all end in CR LF")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
