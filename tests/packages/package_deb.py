#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Debian package and its check: cpack makes the package, which
packaging/check_deb.sh must pass, then the check is handed doctored copies
of it, each of which it must refuse with its reason.

    package_deb.py --build BUILD_DIR --check packaging/check_deb.sh
"""

import argparse
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

DOC = "usr/share/doc/korvald-tools"


def edit(path, change):
    with open(path, "rb") as f:
        text = f.read().decode()
    with open(path, "wb") as f:
        f.write(change(text).encode())


def edit_gzip(path, change):
    with gzip.open(path, "rb") as f:
        text = f.read().decode()
    with gzip.GzipFile(path, "wb", mtime=0) as f:
        f.write(change(text).encode())


def in_control(change):
    return lambda tree: edit(os.path.join(tree, "DEBIAN", "control"), change)


def in_file(name, change):
    return lambda tree: edit(os.path.join(tree, name), change)


def in_gzip(name, change):
    return lambda tree: edit_gzip(os.path.join(tree, name), change)


def removed(name):
    """The file `name`, or its compressed form `name`.gz, taken out."""
    def change(tree):
        path = os.path.join(tree, name)
        os.remove(path if os.path.exists(path) else path + ".gz")
    return change


def uncompressed(name):
    """`name`.gz put in the package as `name`, uncompressed."""
    def change(tree):
        path = os.path.join(tree, name)
        with gzip.open(path + ".gz", "rb") as f, open(path, "wb") as out:
            out.write(f.read())
        os.remove(path + ".gz")
    return change


def without_field(field):
    return lambda text: re.sub(r"^%s: .*\n" % field, "", text, flags=re.M)


def only_first_entry(text):
    return text[:text.index("\nkorvald-tools (", 1) + 1]


NO_LICENCE = ("License: KORVALD-tools\n No licence is granted yet; ask the developers before"
              " passing the programs\n or their sources on.\n")

# (case, change of the unpacked package, what the refusal must say)
DOCTORED = [
    ("no_licence_granted",
     in_file(DOC + "/copyright", lambda t: re.sub(r"License: MIT\n\nLicense: MIT\n(.|\n)*",
                                                  NO_LICENCE, t)),
     "copyright puts the files under no MIT licence"),
    ("licence_text_changed",
     in_file(DOC + "/copyright", lambda t: t.replace("free of charge", "for a fee")),
     "copyright's MIT paragraph is not LICENSE's text"),
    ("no_built_using", in_control(without_field("Built-Using")), "Built-Using is ''"),
    ("built_using_another_glibc",
     in_control(lambda t: re.sub(r"glibc \(= [^)]*\)", "glibc (= 2.0-1)", t)),
     "Built-Using is 'gcc"),
    ("news_left_out", removed(DOC + "/NEWS.md"), "lacks " + DOC + "/NEWS.md"),
    ("readme_uncompressed", uncompressed(DOC + "/README.md"),
     "README.md is larger than 4 kB and not compressed"),
    ("readme_of_another_tree", in_gzip(DOC + "/README.md.gz", lambda t: t + "\nmore\n"),
     "README.md.gz is not README.md"),
    ("changelog_of_one_entry", in_gzip(DOC + "/changelog.gz", only_first_entry),
     "the changelog has no entry before"),
    ("another_version", in_control(lambda t: re.sub(r"^Version: .*", "Version: 1.0", t,
                                                      flags=re.M)),
     "is not version"),
    ("override_left_out", removed("usr/share/lintian/overrides/korvald-tools"),
     "lacks usr/share/lintian/overrides/korvald-tools"),
]


def doctor(deb, scratch, name, change):
    tree = os.path.join(scratch, name)
    subprocess.run(["dpkg-deb", "--raw-extract", deb, tree], check=True)
    change(tree)
    out = os.path.join(scratch, name + ".deb")
    subprocess.run(["dpkg-deb", "--root-owner-group", "--build", tree, out], check=True,
                   stdout=subprocess.DEVNULL)
    shutil.rmtree(tree)
    return out


def check(script, build, deb):
    run = subprocess.run(["bash", script, build, deb], capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--check", required=True)
    args = parser.parse_args()
    needed = ("cpack", "dpkg-deb", "dpkg-query", "dpkg-parsechangelog", "lintian")
    missing = [tool for tool in needed if shutil.which(tool) is None]
    if missing:
        print("SKIP: missing %s (dpkg-dev and lintian)" % " ".join(missing))
        return 77
    made = subprocess.run(["cpack", "-G", "DEB"], cwd=args.build, capture_output=True, text=True)
    if made.returncode != 0:
        print(made.stdout + made.stderr)
        print("FAIL: cpack made no package")
        return 1
    version = re.search(r"CMAKE_PROJECT_VERSION:STATIC=(.*)",
                        open(os.path.join(args.build, "CMakeCache.txt")).read()).group(1)
    debs = glob.glob(os.path.join(args.build, "korvald-tools_%s_*.deb" % version))
    if len(debs) != 1:
        print("FAIL: cpack made %s, not one package of version %s" % (debs, version))
        return 1
    deb = debs[0]
    failures = 0
    code, said = check(args.check, args.build, deb)
    if code != 0:
        print("FAIL as_built: the check refused the package as built:\n" + said)
        failures += 1
    with tempfile.TemporaryDirectory() as scratch:
        for name, change, reason in DOCTORED:
            code, said = check(args.check, args.build, doctor(deb, scratch, name, change))
            if code == 0 or reason not in said:
                print("FAIL %s: exit %d, said %r; wanted a refusal naming %r"
                      % (name, code, said.strip()[-300:], reason))
                failures += 1
    print("%d passed, %d failed" % (1 + len(DOCTORED) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
