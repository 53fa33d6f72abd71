#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The documents check against a small fixture: two messages of the core
and one of the DOS start-up, a help that gives three exit codes, a CI
script, and the documents that must agree with them.  Each case doctors
one file and must fail with the fault it made, or pass where a platform
never prints a message."""

import os
import shutil
import stat
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_documents  # noqa: E402

TEST_COMMAND = 'cmake -S . -B build && cmake --build build -j "$(nproc)" && ctest --test-dir build -j "$(nproc)"'

FILES = {
    "converter/messages.h": '''
inline constexpr const char prompt[] = "Do you want to continue?\\nPress a Y.\\n";
inline constexpr const char splitting[] = "  Reading and splitting input file.....";
inline constexpr const char station_in_use[] = "KORVALD.HBB file is in use.";
inline constexpr const char journal_foreign[] =
    "KORVALD.HCJ file does not belong to KORVALD.HCB file.";
''',
    "platform/dos/converter/no_memory.S": '1:      .ascii  "Not enough memory.\\r\\n"\n',
    "README.md": """# Tools

    ./example/run-example.sh

    %s

See [the format](docs/format.md#the-record) and docs/format.md.

| Message | What |
|---|---|
| `KORVALD.HBB file is in use.` | another run |
| `KORVALD.HCJ file does not belong to KORVALD.HCB file.` | another tree |
| `Not enough memory.` | DOS |

## hcbtool

| Code | When |
|---|---|
| 0 | sound |
| 1 | problems |
| 7 | in use |

## Licence
""" % TEST_COMMAND,
    "tests/README.md": "# Tests\n\n    %s\n" % TEST_COMMAND,
    "docs/format.md": "## The tree\n\n### The record\n\nBack to the [README](../README.md).\n",
    "docs/hcbtool.md": "### Exit codes\n\n| 0 | sound |\n| 1 | problems |\n| 7 | in use |\n\n### Memory\n",
    "man/veltrim.1": ".SH DIAGNOSTICS\n.B KORVALD.HBB file is in use.\n.B KORVALD.HCJ file does not belong to\nKORVALD.HCB file.\n",
    "man/hcbtool.1": ".SH EXIT STATUS\n.TP\n.B 0\nSound.\n.TP\n.B 1\nProblems.\n.TP\n.B 7\nIn use.\n.SH EXAMPLES\n",
    "platform/dos/README.TXT": '"KORVALD.HCJ file does not belong to\nKORVALD.HCB file."\n"Not enough memory."\n',
    "platform/windows/README.TXT": ('"KORVALD.HBB file is in use."\n"KORVALD.HCJ file does not belong to KORVALD.HCB file."\n\n'
                                   "hcbtool's exit codes:\n\n0   sound\n1   problems\n7   in use\n\n\ndrvprobe\n--------\n"),
    ".ci/run": "#!/bin/sh\n# ./example/run-example.sh is run first\nBUILD_DIR=plain ./example/run-example.sh\n%s\n" % TEST_COMMAND,
    "hcbtool": "#!/bin/sh\necho 'usage: hcbtool list FILE'\necho 'Exit codes: 0 sound; 1 problems'\necho 'found; 7 in use.'\n",
}


def replaced(name, old, new):
    def doctor(files):
        assert old in files[name], (name, old)
        files[name] = files[name].replace(old, new)
    return doctor


def added(name, text):
    def doctor(files):
        files[name] += text
    return doctor


# (case, check, doctoring, the faults it must give: a part of each line)
CASES = [
    ("message_missing_on_dos", "messages",
     replaced("platform/dos/README.TXT", "KORVALD.HCJ file does not belong to\nKORVALD.HCB file.", "a journal of another tree"),
     ["platform/dos/README.TXT does not give veltrim's message 'KORVALD.HCJ file does not belong to KORVALD.HCB file.'"]),
    ("dos_message_missing_in_readme", "messages",
     replaced("README.md", "| `Not enough memory.` | DOS |\n", ""),
     ["README.md does not give veltrim's message 'Not enough memory.'"]),
    ("new_message_in_no_document", "messages",
     added("converter/messages.h", 'inline constexpr const char tree_full[] = "KORVALD.HCB file is full.";\n'),
     ["README.md does not give veltrim's message 'KORVALD.HCB file is full.'",
      "platform/dos/README.TXT does not give", "man/veltrim.1 does not give", "platform/windows/README.TXT does not give"]),
    ("message_no_program_prints", "messages",
     added("docs/format.md", "A run may say `Cannot write KORVALD.HBX file.` or `KORVALD.HCB file is lost.`\n"),
     ["docs/format.md quotes 'Cannot write KORVALD.HBX file.', which veltrim never prints",
      "docs/format.md quotes 'KORVALD.HCB file is lost.', which veltrim never prints"]),
    ("new_exit_code_in_help", "exit_codes",
     replaced("hcbtool", "7 in use.", "7 in use; 8 stale."),
     ["README.md gives hcbtool's exit codes 0,1,7, hcbtool --help 0,1,7,8", "docs/hcbtool.md gives",
      "man/hcbtool.1 gives", "platform/windows/README.TXT gives"]),
    ("exit_code_row_lost", "exit_codes", replaced("README.md", "| 7 | in use |\n", ""),
     ["README.md gives hcbtool's exit codes 0,1, hcbtool --help 0,1,7"]),
    ("ci_runs_another_test_command", "commands",
     replaced(".ci/run", TEST_COMMAND, TEST_COMMAND.replace('"$(nproc)"', "8")),
     [".ci/run does not run the README's test command"]),
    ("example_only_in_a_comment", "commands", replaced(".ci/run", "BUILD_DIR=plain ./example/run-example.sh\n", ""),
     [".ci/run does not run ./example/run-example.sh"]),
    ("tests_readme_gives_another_command", "commands", replaced("tests/README.md", "ctest --test-dir", "ctest -j8 --test-dir"),
     ["tests/README.md does not give the README's test command"]),
    ("link_to_a_moved_document", "links", replaced("README.md", "(docs/format.md#the-record)", "(docs/formats.md)"),
     ["README.md: docs/formats.md leads to no file"]),
    ("named_document_not_there", "links", added("docs/format.md", "See docs/internals.md.\n"),
     ["docs/format.md: docs/internals.md leads to no file"]),
    ("anchor_to_a_renamed_heading", "links", replaced("docs/format.md", "### The record", "### The records"),
     ["README.md: docs/format.md#the-record leads to no heading of docs/format.md"]),
]


class Fixture(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="documents-top-")

    def tearDown(self):
        shutil.rmtree(self.top)

    def write(self, files):
        for name, text in files.items():
            path = os.path.join(self.top, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        hcbtool = os.path.join(self.top, "hcbtool")
        os.chmod(hcbtool, os.stat(hcbtool).st_mode | stat.S_IXUSR)

    def faults(self, check):
        return check_documents.CHECKS[check](self.top, os.path.join(self.top, "hcbtool"))

    # Its DOS README.TXT leaves out the message of a station in use, and
    # its Windows README.TXT and manual the DOS start-up's: neither
    # platform prints those.
    def test_the_fixture_as_it_stands_passes_every_check(self):
        self.write(FILES)
        for check in check_documents.CHECKS:
            self.assertEqual(self.faults(check), [], check)

    def test_each_doctored_file_gives_its_faults(self):
        for case, check, doctor, expected in CASES:
            with self.subTest(case):
                files = dict(FILES)
                doctor(files)
                self.write(files)
                faults = self.faults(check)
                self.assertEqual(len(faults), len(expected), faults)
                for fault, part in zip(faults, expected):
                    self.assertIn(part, fault)


if __name__ == "__main__":
    unittest.main()
