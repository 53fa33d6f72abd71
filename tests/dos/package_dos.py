#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The DOS package and its check: builds VELTRIM.ZIP (target dos_dist),
which packaging/check_dos_package.sh must pass, then hands the check
doctored copies of it, each of which it must refuse with its reason.
"""

import argparse
import io
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

SOURCES = "SOURCE/VELTRIM/SOURCES.ZIP"


def rezip(data, change):
    """The zip `data` with change(entries) applied to its {name: bytes}."""
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        entries = {i.filename: z.read(i) for i in z.infolist() if not i.is_dir()}
    change(entries)
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, content in entries.items():
            z.writestr(name, content)
    return out.getvalue()


def in_sources(change):
    """A change of the package that applies `change` inside SOURCES.ZIP."""
    def outer(entries):
        entries[SOURCES] = rezip(entries[SOURCES], change)
    return outer


def add(name, content):
    return lambda entries: entries.__setitem__(name, content)


def remove(name):
    return lambda entries: entries.pop(name)


def change_text(name, old, new):
    def change(entries):
        entries[name] = entries[name].replace(old, new)
    return change


# (case, change of the package, what the refusal must say)
DOCTORED = [
    ("build_folder_in_sources", in_sources(add("build/CMakeCache.txt", b"CMAKE_HOME=.\n")),
     "files git does not track: build/CMakeCache.txt"),
    ("object_file_in_sources", in_sources(add("converter/convert.cpp.o", b"\x7fELF")),
     "files git does not track: converter/convert.cpp.o"),
    ("tracked_file_left_out", in_sources(remove("converter/convert.cpp")),
     "lacks tracked files: converter/convert.cpp"),
    ("tracked_file_changed", in_sources(add("README.md", b"another README\n")),
     "holds another README.md than the tree"),
    ("over_one_megabyte", in_sources(add("README.md", os.urandom(1_100_000))),
     "more than 1 MB"),
    ("licence_left_out", remove("DOC/VELTRIM/LICENSE.TXT"), "not 'APPINFO/VELTRIM.LSM"),
    ("licence_of_another_text", add("DOC/VELTRIM/LICENSE.TXT", b"All rights reserved.\r\n"),
     "DOC/VELTRIM/LICENSE.TXT is not the sources' LICENSE"),
    ("licence_with_lf_alone", change_text("DOC/VELTRIM/LICENSE.TXT", b"\r\n", b"\n"),
     "DOC/VELTRIM/LICENSE.TXT has line ends without CR"),
    ("no_copying_policy",
     change_text("APPINFO/VELTRIM.LSM", b"Copying-policy: MIT License",
                 b"Copying-policy: none: no licence is granted yet"),
     "Copying-policy names no MIT licence"),
]


def check(script, build, zip_path):
    run = subprocess.run(["bash", script, build, zip_path], capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--check", required=True)
    args = parser.parse_args()
    if shutil.which("unzip") is None or shutil.which("git") is None:
        print("SKIP: unzip or git missing")
        return 77
    top = os.path.dirname(os.path.dirname(os.path.abspath(args.check)))
    if subprocess.run(["git", "-C", top, "rev-parse", "--is-inside-work-tree"],
                      capture_output=True).returncode != 0:
        print("SKIP: the sources are no git work tree; the package is made from one")
        return 77
    made = subprocess.run(["cmake", "--build", args.build, "--target", "dos_dist"],
                          capture_output=True, text=True)
    if made.returncode != 0:
        print(made.stdout + made.stderr)
        print("FAIL: dos_dist did not build")
        return 1
    with open(os.path.join(args.build, "dos", "VELTRIM.ZIP"), "rb") as f:
        package = f.read()
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        as_built = os.path.join(scratch, "VELTRIM.ZIP")
        with open(as_built, "wb") as f:
            f.write(package)
        code, said = check(args.check, args.build, as_built)
        if code != 0:
            print("FAIL as_built: the check refused the package as built:\n" + said)
            failures += 1
        for name, change, reason in DOCTORED:
            path = os.path.join(scratch, name + ".zip")
            with open(path, "wb") as f:
                f.write(rezip(package, change))
            code, said = check(args.check, args.build, path)
            if code == 0 or reason not in said:
                print("FAIL %s: exit %d, said %r; wanted a refusal naming %r"
                      % (name, code, said.strip(), reason))
                failures += 1
    print("%d passed, %d failed" % (1 + len(DOCTORED) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
