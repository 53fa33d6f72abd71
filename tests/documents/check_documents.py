#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What the documents tell a user, against what the programs and CI do.

  messages    every failure line veltrim prints (converter/messages.h, and
              the DOS start-up's in platform/dos/converter/*.S) stands in
              the README, veltrim(1) and both README.TXT, but where that
              platform never prints it; and every text of that form they
              or docs/ quote is one of them.
  exit_codes  hcbtool's exit codes, as its --help gives them, are the codes
              of its tables in the README, docs/hcbtool.md, hcbtool(1) and
              the Windows README.TXT.
  commands    the README's two set-up commands are the ones .ci/run runs,
              and tests/README.md gives the same test command.
  links       every relative link in the Markdown documents, and every
              docs/NAME.md they name, leads to a file (an #anchor to one of
              its headings).

Usage: check_documents.py [--top DIR] [--hcbtool PATH] CHECK...
Prints each fault, then a count; exit code 1 when there is one."""

import argparse
import glob
import os
import re
import subprocess
import sys

# Messages a platform never prints, so that its document need not list
# them: DOS runs one program at a time, and nothing there holds a station
# or a tree.
NEVER_ON = {
    "platform/dos/README.TXT": {"KORVALD.HBB file is in use.", "KORVALD.HCB file is in use."},
}
# The documents of each platform: which messages each must give.
ALL_PLATFORMS = ["README.md", "platform/dos/README.TXT"]
HOSTS_ONLY = ["man/veltrim.1", "platform/windows/README.TXT"]
# A text a document quotes as one of veltrim's messages.
MESSAGE_LIKE = re.compile(
    r"(?:Unable to open|Cannot (?:open|read|write)) (?:KORVALD\.[A-Z]{3}|[a-z]+) file\."
    r"|KORVALD\.[A-Z]{3} file (?:is [\w -]+|does not belong to KORVALD\.[A-Z]{3} file)\.")


def read(top, name):
    with open(os.path.join(top, name), encoding="utf-8") as f:
        return f.read()


def flat(text):
    """The text with each run of white space one blank, so that a message
    may wrap anywhere."""
    return " ".join(text.split())


def core_messages(top):
    """The single-line failure messages of converter/messages.h: a text
    that starts with a capital and ends with one full stop (the progress
    texts end in several, the banner and prompt hold line ends)."""
    text = read(top, "converter/messages.h")
    found = []
    for pieces in re.findall(r'\[\]\s*=\s*((?:"(?:[^"\\]|\\.)*"\s*)+);', text):
        value = "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', pieces))
        if "\\" not in value and re.fullmatch(r"[A-Z].*[^.]\.", value):
            found.append(value)
    return found


def dos_messages(top):
    """The DOS start-up's own messages, printed before the core runs."""
    found = []
    for path in sorted(glob.glob(os.path.join(top, "platform/dos/converter/*.S"))):
        with open(path, encoding="utf-8") as f:
            found += re.findall(r'\.ascii\s+"([^"\\]+)\\r\\n"', f.read())
    return found


def check_messages(top, _):
    core, dos = core_messages(top), dos_messages(top)
    faults = []
    if not core or not dos:
        return ["no messages found in converter/messages.h or platform/dos/converter/*.S"]
    expected = {name: core + dos for name in ALL_PLATFORMS}
    expected.update({name: list(core) for name in HOSTS_ONLY})
    for name, messages in expected.items():
        text = flat(read(top, name))
        for message in messages:
            if message not in NEVER_ON.get(name, ()) and message not in text:
                faults.append("%s does not give veltrim's message %r" % (name, message))
    known = set(core + dos)
    quoting = list(expected) + sorted(
        os.path.relpath(p, top) for p in glob.glob(os.path.join(top, "docs/*.md")) + glob.glob(os.path.join(top, "man/*.1")))
    for name in dict.fromkeys(quoting):
        for quoted in sorted(set(MESSAGE_LIKE.findall(flat(read(top, name))))):
            if quoted not in known:
                faults.append("%s quotes %r, which veltrim never prints" % (name, quoted))
    return faults


def help_codes(hcbtool):
    """The exit codes hcbtool's --help gives: 'Exit codes: 0 ...; 1 ...'."""
    said = subprocess.run([hcbtool, "--help"], capture_output=True, text=True, timeout=30).stdout
    _, _, table = flat(said).partition("Exit codes: ")
    return [int(m) for m in re.findall(r"(?:^|; )(\d+) ", table)]


def section(text, start, end):
    """The text from the line that begins with start to the next line that
    begins with end (or the end of the text)."""
    match = re.search(r"^%s.*?(?=^%s|\Z)" % (re.escape(start), re.escape(end)), text, re.M | re.S)
    return match.group(0) if match else ""


def documented_codes(top):
    """Each document's hcbtool exit codes, in their order."""
    readme = section(read(top, "README.md"), "## hcbtool", "## ")
    manual = section(read(top, "docs/hcbtool.md"), "### Exit codes", "### ")
    man = section(read(top, "man/hcbtool.1"), ".SH EXIT STATUS", ".SH ")
    windows = section(read(top, "platform/windows/README.TXT"), "hcbtool's exit codes", "drvprobe\n")
    return {
        "README.md": re.findall(r"^\| (\d+) \|", readme, re.M),
        "docs/hcbtool.md": re.findall(r"^\| (\d+) \|", manual, re.M),
        "man/hcbtool.1": re.findall(r"^\.B (\d+)$", man, re.M),
        "platform/windows/README.TXT": re.findall(r"^(\d+) ", windows, re.M),
    }


def check_exit_codes(top, hcbtool):
    if hcbtool is None:
        return ["no hcbtool given (--hcbtool)"]
    codes = help_codes(hcbtool)
    if not codes:
        return ["hcbtool --help gives no exit codes"]
    faults = []
    for name, found in documented_codes(top).items():
        if [int(c) for c in found] != codes:
            faults.append("%s gives hcbtool's exit codes %s, hcbtool --help %s" % (name, ",".join(found), ",".join(map(str, codes))))
    return faults


def code_lines(markdown):
    """The lines of a Markdown text's indented code blocks, stripped."""
    return [line.strip() for line in markdown.splitlines() if line.startswith("    ") and line.strip()]


def check_commands(top, _):
    readme = code_lines(read(top, "README.md"))
    ci = [line.strip() for line in read(top, ".ci/run").splitlines() if not line.lstrip().startswith("#")]
    faults = []
    tests = [line for line in readme if line.startswith("cmake -S . -B build &&") and "ctest" in line]
    if len(tests) != 1:
        faults.append("README.md gives %d test commands (cmake ... && ctest ...), not one" % len(tests))
    for command in tests:
        if command not in ci:
            faults.append(".ci/run does not run the README's test command %r" % command)
        if command not in code_lines(read(top, "tests/README.md")):
            faults.append("tests/README.md does not give the README's test command %r" % command)
    example = "./example/run-example.sh"
    if example not in readme:
        faults.append("README.md does not give %s as a command" % example)
    if not any(re.search(r"(^|\s)%s(\s|$)" % re.escape(example), line) for line in ci):
        faults.append(".ci/run does not run %s" % example)
    return faults


def slug(heading):
    """A heading's anchor as GitHub makes it."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def markdown_documents(top):
    names = ["README.md", "NEWS.md", "tests/README.md"]
    names += sorted(os.path.relpath(p, top) for p in glob.glob(os.path.join(top, "docs/*.md")))
    return [n for n in names if os.path.exists(os.path.join(top, n))]


def check_links(top, _):
    faults = []
    for name in markdown_documents(top):
        text = read(top, name)
        here = os.path.dirname(name)
        targets = [(t, here) for t in re.findall(r"\]\(([^)\s]+)\)", text)]
        # A document named in the text, from the top.
        targets += [(t, "") for t in re.findall(r"(?<![\w/.])(docs/[\w-]+\.md)", text)]
        seen = set()
        for target, base in targets:
            if re.match(r"[a-z]+:", target):
                continue
            path, _, anchor = target.partition("#")
            file = os.path.normpath(os.path.join(base, path)) if path else name
            if (file, anchor) in seen:
                continue
            seen.add((file, anchor))
            if not os.path.isfile(os.path.join(top, file)):
                faults.append("%s: %s leads to no file" % (name, target))
            elif anchor and file.endswith(".md"):
                headings = re.findall(r"^#+ (.*)$", read(top, file), re.M)
                if anchor not in {slug(h) for h in headings}:
                    faults.append("%s: %s leads to no heading of %s" % (name, target, file))
    return faults


CHECKS = {"messages": check_messages, "exit_codes": check_exit_codes,
          "commands": check_commands, "links": check_links}


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--top", default=os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
    parser.add_argument("--hcbtool")
    parser.add_argument("checks", nargs="+", choices=sorted(CHECKS))
    args = parser.parse_args(argv)
    faults = []
    for name in args.checks:
        faults += CHECKS[name](args.top, args.hcbtool)
    for fault in faults:
        print("FAIL " + fault)
    print("%d faults" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
