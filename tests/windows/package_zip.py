#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Windows zip and its check: cpack makes the zip in the cross build,
which check_zip.py must pass, then the check is handed doctored copies of
the zip and of the programs' linker maps, each of which it must refuse
with its reason.

    package_zip.py --build WINDOWS_BUILD_DIR --version VERSION
"""

import argparse
import glob
import io
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
MAPS = "platform/windows"


def rezip(data, change):
    """The zip `data` with change(entries) applied to its {name: bytes}."""
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        entries = {i.filename: z.read(i) for i in z.infolist() if not i.is_dir()}
    entries = change(entries) or entries
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, content in entries.items():
            z.writestr(name, content)
    return out.getvalue()


def flattened(entries):
    return {name.split("/", 1)[1]: content for name, content in entries.items()}


def changed(name, old, new):
    def change(entries):
        key = next(k for k in entries if k.endswith("/" + name))
        if old not in entries[key]:
            raise SystemExit("FAIL: %r is not in %s: the doctored case tries nothing" % (old, name))
        entries[key] = entries[key].replace(old, new)
    return change


def cut_from(name, marker):
    """The text file `name` without `marker` and what follows it."""
    def change(entries):
        key = next(k for k in entries if k.endswith("/" + name))
        entries[key] = entries[key][:entries[key].index(marker)]
    return change


def removed(name):
    def change(entries):
        del entries[next(k for k in entries if k.endswith("/" + name))]
    return change


def version_text(version):
    return version.encode("utf-16-le")


def cases(version):
    """(case, change of the zip, line added to veltrim's map, the refusal)"""
    other = "9.9.9"
    return [
        ("files_at_the_top", flattened, None, "holds ['LICENSE.TXT'"),
        ("licence_left_out", removed("LICENSE.TXT"), None, "LICENSE.TXT is missing"),
        ("licence_without_mit", changed("LICENSE.TXT", b"free of charge", b"for a fee"), None,
         "LICENSE.TXT does not hold the sources' LICENSE"),
        ("licence_without_runtime_notices",
         cut_from("LICENSE.TXT", b"The runtime linked into the programs"), None, "but LICENSE.TXT lacks its notice (GCC RUNTIME LIBRARY EXCEPTION)"),
        ("readme_with_lf_alone", changed("README.TXT", b"\r\n", b"\n"), None,
         "README.TXT is missing or its lines do not all end in CR LF"),
        ("program_of_another_version",
         changed("veltrim.exe", version_text(version), version_text(other)), None,
         "veltrim.exe's ProductVersion is '%s', not '%s'" % (other, version)),
        ("runtime_part_unknown", None,
         "/usr/lib/gcc/x86_64-w64-mingw32/12-win32/libquadmath.a(quadmath.o)",
         "veltrim.exe holds /usr/lib/gcc/x86_64-w64-mingw32/12-win32/libquadmath.a(quadmath.o),"
         " whose notice check_zip.py does not know"),
    ]


def check(zip_path, version, maps):
    run = subprocess.run([sys.executable, os.path.join(HERE, "check_zip.py"), zip_path,
                          "--version", version, "--maps", maps], capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    made = subprocess.run(["cpack"], cwd=args.build, capture_output=True, text=True)
    zips = glob.glob(os.path.join(args.build, "korvald-tools-%s-windows-x64.zip" % args.version))
    if made.returncode != 0 or len(zips) != 1:
        print(made.stdout + made.stderr)
        print("FAIL: cpack made no zip of version %s" % args.version)
        return 1
    with open(zips[0], "rb") as f:
        package = f.read()
    maps = os.path.join(args.build, MAPS)
    failures = 0
    code, said = check(zips[0], args.version, maps)
    if code != 0:
        print("FAIL as_built: the check refused the zip as built:\n" + said)
        failures += 1
    with tempfile.TemporaryDirectory() as scratch:
        for name, change, map_line, reason in cases(args.version):
            path = os.path.join(scratch, name + ".zip")
            with open(path, "wb") as f:
                f.write(rezip(package, change) if change else package)
            case_maps = maps
            if map_line:
                case_maps = os.path.join(scratch, name)
                shutil.copytree(maps, case_maps, ignore=shutil.ignore_patterns("CMakeFiles", "*.exe"))
                with open(os.path.join(case_maps, "veltrim.map"), "a") as f:
                    f.write(map_line + "\n")
            code, said = check(path, args.version, case_maps)
            if code == 0 or reason not in said:
                print("FAIL %s: exit %d, said %r; wanted a refusal naming %r"
                      % (name, code, said.strip()[-400:], reason))
                failures += 1
    cases_run = 1 + len(cases(args.version))
    print("%d passed, %d failed" % (cases_run - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
