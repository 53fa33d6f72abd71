#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The figures check against a small fixture: a document, a result file,
a table and a build directory with a DOS program and its map.  A stale
figure of either kind must fail with the document, both figures and how
to make the source anew; a reworded marker must fail; a figure of a
program not built here is left out; --update writes the figures in."""

import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_counts  # noqa: E402
import check_figures  # noqa: E402

MAP = """\
                0x00000100                . = 0x100
                0x000064d4                        __file_end = .
                0x000064e0                        __bss_start = .
                0x00008e50                        __bss_end = .
                0x00001000                        dos_stack_room = 0x1000
                0x00009e50                        dos_stack_limit = (__bss_end + dos_stack_room)
                0x00009e50                        dos_far_start = ALIGN (dos_stack_limit, 0x10)
"""
DOCUMENT = """\
# Figures

VELTRIM.COM is 25,556 bytes and needs a block of
40,528 bytes from its PSP.

| lines | wall |
|---|---|
| 100,000 | 0.31 s |

Version 1.1.0 of korvald-tools-1.1.0-windows-x64; korvald-tools-1.1.0-windows-x64 again.
"""
RESULTS = {"made_by": "cmake --build BUILD --target bench_run",
           "runs": {"random_100000": {"wall_s": 0.3111}}}
TABLE = [
    ("doc.md", "VELTRIM.COM is {:,} bytes and needs a block of {:,} bytes",
     "build:VELTRIM.COM.bytes build:VELTRIM.COM.need"),
    ("doc.md", "| 100,000 | {:.2f} s |", "results.json:runs.random_100000.wall_s"),
    ("doc.md", "korvald-tools-{}-windows-x64", "build:version"),
]


class Fixture(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="figures-top-")
        self.build = tempfile.mkdtemp(prefix="figures-build-")
        os.makedirs(os.path.join(self.build, "dos"))
        with open(os.path.join(self.build, "dos", "VELTRIM.COM"), "wb") as f:
            f.write(b"\x90" * 25556)
        with open(os.path.join(self.build, "dos", "VELTRIM.MAP"), "w") as f:
            f.write(MAP)
        with open(os.path.join(self.build, "CMakeCache.txt"), "w") as f:
            f.write("CMAKE_PROJECT_VERSION:STATIC=1.1.0\n")
        self.write("doc.md", DOCUMENT)
        self.write("results.json", json.dumps(RESULTS))
        self.write_table(TABLE)

    def tearDown(self):
        shutil.rmtree(self.top)
        shutil.rmtree(self.build)

    def write(self, name, text):
        with open(os.path.join(self.top, name), "w") as f:
            f.write(text)

    def read(self, name):
        with open(os.path.join(self.top, name)) as f:
            return f.read()

    def write_table(self, rows):
        self.write("figures.tsv", "# a comment\n\n" + "".join("\t".join(r) + "\n" for r in rows))

    def check(self, update=False):
        return check_figures.run(self.top, self.build, os.path.join(self.top, "figures.tsv"),
                                 update)


class CheckFigures(Fixture):
    def test_figures_as_their_sources_give_them_pass(self):
        faults, notes, count = self.check()
        self.assertEqual([], faults)
        self.assertEqual(3, count)

    def test_stale_result_figure_names_document_figures_and_how_to_measure_again(self):
        self.write("results.json", json.dumps(
            {"made_by": "cmake --build BUILD --target bench_run",
             "runs": {"random_100000": {"wall_s": 0.287}}}))
        faults, _, _ = self.check()
        self.assertEqual(1, len(faults))
        for said in ("doc.md", "shows 0.31", "gives 0.29", "line 4",
                     "cmake --build BUILD --target bench_run", "--update"):
            self.assertIn(said, faults[0])

    def test_stale_build_figure_names_the_build(self):
        with open(os.path.join(self.build, "dos", "VELTRIM.COM"), "ab") as f:
            f.write(b"\x90" * 10)
        faults, _, _ = self.check()
        self.assertEqual(1, len(faults))
        self.assertIn("shows 25,556 where build:VELTRIM.COM.bytes gives 25,566", faults[0])
        self.assertIn("`cmake --build BUILD`", faults[0])

    def test_every_place_the_marker_matches_is_checked(self):
        self.write("doc.md", DOCUMENT.replace("again", "and korvald-tools-1.0.9-windows-x64"))
        faults, _, _ = self.check()
        self.assertEqual(1, len(faults))
        self.assertIn("shows 1.0.9 where build:version gives 1.1.0", faults[0])

    def test_reworded_marker_fails_instead_of_passing_unchecked(self):
        self.write("doc.md", DOCUMENT.replace("needs a block of", "takes a block of"))
        faults, _, _ = self.check()
        self.assertEqual(1, len(faults))
        self.assertIn("nothing matches the marker", faults[0])

    def test_missing_result_key_and_unknown_build_figure_fail(self):
        self.write_table(TABLE + [
            ("doc.md", "| 100,000 | {:.2f} s |", "results.json:runs.sorted_100000.wall_s"),
            ("doc.md", "is {:,} bytes", "build:VELTRIM.COM.colour"),
            ("gone.md", "is {} bytes", "build:VELTRIM.COM.bytes"),
        ])
        faults, _, _ = self.check()
        self.assertEqual(3, len(faults))
        self.assertIn("results.json holds no runs.sorted_100000.wall_s", faults[0])
        self.assertIn("no figure 'VELTRIM.COM.colour'", faults[1])
        self.assertIn("gone.md: no such document", faults[2])

    def test_program_not_built_here_is_left_out_and_said(self):
        self.write_table(TABLE + [("doc.md", "Version {}", "build:veltrim.exe.bytes")])
        faults, notes, _ = self.check()
        self.assertEqual([], faults)
        self.assertTrue(any("left out: not built here" in n for n in notes))

    def test_update_writes_the_sources_figures_and_nothing_else(self):
        with open(os.path.join(self.build, "dos", "VELTRIM.COM"), "ab") as f:
            f.write(b"\x90" * 1000)
        self.write("results.json", json.dumps({"runs": {"random_100000": {"wall_s": 1.5}}}))
        faults, _, _ = self.check(update=True)
        self.assertEqual([], faults)
        self.assertEqual(DOCUMENT.replace("25,556", "26,556").replace("0.31 s", "1.50 s"),
                         self.read("doc.md"))
        self.assertEqual([], self.check()[0])

    def test_update_still_fails_on_a_reworded_marker(self):
        self.write("doc.md", DOCUMENT.replace("| 100,000 |", "| 100 000 |"))
        faults, _, _ = self.check(update=True)
        self.assertEqual(1, len(faults))
        self.assertIn("nothing matches the marker", faults[0])

    def test_counts_file_flat_keys_sums_and_divisions(self):
        self.write("counts.json", json.dumps({
            "made_by": "ctest --test-dir BUILD -R reliability",
            "faults.host.failed.empty.read": 3, "faults.host.failed.one.read": 40,
            "faults.small_tree.failed.one.read": 500, "syncs.bytes": 2212000}))
        self.write("doc.md", DOCUMENT + "43 calls; 500 small; 2.11 MiB\n")
        rows = [("doc.md", "{:,} calls; {} small; {:.2f} MiB",
                 "counts.json:faults.host.failed.* counts.json:faults.small_tree.failed.one.read "
                 "counts.json:syncs.bytes/1048576")]
        self.write_table(TABLE + rows)
        self.assertEqual([], self.check()[0])
        # A count that changes under the glob makes the sum stale, with the
        # command that writes the file anew.
        self.write("counts.json", json.dumps({
            "made_by": "ctest --test-dir BUILD -R reliability",
            "faults.host.failed.empty.read": 3, "faults.host.failed.one.read": 41,
            "faults.small_tree.failed.one.read": 500, "syncs.bytes": 2212000}))
        faults, _, _ = self.check()
        self.assertEqual(1, len(faults))
        self.assertIn("shows 43 where counts.json:faults.host.failed.* gives 44", faults[0])
        self.assertIn("ctest --test-dir BUILD -R reliability", faults[0])
        self.write_table(TABLE + [("doc.md", "{:,} calls", "counts.json:faults.dos.*")])
        faults, _, _ = self.check()
        self.assertIn("no key matches faults.dos.*", faults[0])

    def test_a_line_with_more_places_than_sources_is_refused(self):
        self.write_table([("doc.md", "{} and {}", "build:version")])
        with self.assertRaisesRegex(ValueError, "2 places for 1 sources"):
            self.check()


class BuildFigures(Fixture):
    def test_dos_figures_come_from_the_file_and_its_map(self):
        figures = check_figures.build_figures.BuildFigures(self.build)
        got = {name: figures.value("VELTRIM.COM." + name)
               for name in ("bytes", "image", "pad", "bss", "stack", "need", "need_less_16",
                            "need_kib")}
        self.assertEqual({"bytes": 25556, "image": 25812, "pad": 12, "bss": 10608,
                          "stack": 4096, "need": 40528, "need_less_16": 40512, "need_kib": 40},
                         got)


class CountsCheck(unittest.TestCase):
    """The build's recorded counts against the committed ones: a changed or
    a new key fails with both values; a key the build did not make (a test
    not run) is no fault; --update writes the build's counts in."""

    def test_changed_and_new_keys_fail_and_update_writes_them(self):
        committed = {"made_by": "x", "power_cut.points.empty": 186, "crash.host.kills": 43}
        made = {"power_cut.points.empty": 187, "dos.points.one": 9}
        faults = check_counts.differences(made, committed)
        self.assertEqual(2, len(faults))
        self.assertIn("dos.points.one: this build's tests give 9", faults[0])
        self.assertIn("power_cut.points.empty: the committed file says 186, "
                      "this build's tests give 187", faults[1])
        self.assertEqual([], check_counts.differences({"crash.host.kills": 43}, committed))
        work = tempfile.mkdtemp()
        try:
            with open(os.path.join(work, "reliability_counts.json"), "w") as f:
                json.dump(made, f)
            path = os.path.join(work, "figures.json")
            with open(path, "w") as f:
                json.dump(committed, f)
            sys.argv = ["check_counts.py", "--build", work, "--committed", path]
            self.assertEqual(1, check_counts.main())
            sys.argv.append("--update")
            self.assertEqual(0, check_counts.main())
            with open(path) as f:
                self.assertEqual(dict(committed, **made), json.load(f))
            sys.argv.pop()
            self.assertEqual(0, check_counts.main())
        finally:
            shutil.rmtree(work)


if __name__ == "__main__":
    unittest.main()
