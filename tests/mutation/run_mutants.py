#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The mutation run: one small deliberate fault at a time put into the code,
and the test suite run against it, to see which faults the tests catch.

The faults are the rows of mutants.py beside this script: a file, a piece of
text that stands there exactly once, what it becomes, and what the fault
would do to a user (or why it would do nothing a user could see). The run
works in a git worktree of its own at the checkout's HEAD, so the checkout is
never touched. It builds once, then for each fault: applies it, rebuilds,
runs the whole of ctest, and restores the file. A fault that
does not build counts as caught by the build.

    tests/mutation/run_mutants.py [--only ID,ID] [--jobs N] [--keep DIR]
                                  [--report FILE] [--list] [--quick]

It is not part of the README's test command: a whole run takes hours.
"""

import argparse
import importlib.util
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))


def load_mutants():
    module_spec = importlib.util.spec_from_file_location("mutants", os.path.join(HERE, "mutants.py"))
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    return module.MUTANTS


def run(cmd, cwd, timeout=None):
    return subprocess.run(cmd, cwd=cwd, capture_output=True, text=True, timeout=timeout)


def apply(tree, mutant):
    path = os.path.join(tree, mutant["file"])
    with open(path, encoding="utf-8") as f:
        text = f.read()
    count = text.count(mutant["find"])
    if count != 1:
        return None, "the text stands %d times in %s" % (count, mutant["file"])
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace(mutant["find"], mutant["becomes"]))
    return text, None


def restore(tree, mutant, text):
    with open(os.path.join(tree, mutant["file"]), "w", encoding="utf-8") as f:
        f.write(text)


def failed_tests(output):
    """The tests ctest lists as failed (any way: failed, timed out, crashed),
    by name; those that did not run (skipped) are listed apart and left out."""
    names = []
    in_list = False
    for line in output.splitlines():
        if line.startswith("The following tests"):
            in_list = line.startswith("The following tests FAILED")
            continue
        line = line.strip()
        if in_list and line[:1].isdigit() and " - " in line:
            names.append(line.split(" - ", 1)[1].split()[0])
    return names


def first_failure(output):
    failed = failed_tests(output)
    return failed[0] if failed else "?"


def cleanup_tests(build, tree):
    """The tests that clean up after a fixture (FIXTURES_CLEANUP), such as
    one that stops a server the fixture's setup started."""
    listed = run(["ctest", "--test-dir", build, "--show-only=json-v1"], tree)
    try:
        tests = json.loads(listed.stdout)["tests"]
    except (ValueError, KeyError):
        return []
    return [t["name"] for t in tests
            if any(p["name"] == "FIXTURES_CLEANUP" for p in t.get("properties", []))]


def clean_up_fixtures(build, tree, cleanups):
    """The cleanups of the fixtures run alone, so that the run finds none of
    what an earlier run that was stopped left (a server still running)."""
    if cleanups:
        run(["ctest", "--test-dir", build, "-FA", ".*", "-R",
             "^(" + "|".join(re.escape(n) for n in cleanups) + ")($| )"], tree)


def try_mutant(tree, build, mutant, jobs, test_timeout, excluded, logs, excluded_quick=None):
    text, problem = apply(tree, mutant)
    if problem:
        return "unusable", problem, 0.0
    start = time.time()
    try:
        built = run(["cmake", "--build", build, "-j", str(jobs)], tree)
        if built.returncode != 0:
            return "caught", "the build", time.time() - start
        for attempt in range(2):
            # The whole run, not stopped at its first failure: a stopped run
            # skips its fixtures' cleanups (a Wine server left running fails
            # the next run's setup), and the log names every test that caught.
            # With --quick, the tests of the host build go first, and only a
            # fault they all pass gets the whole run (DOSBox, Wine, packages).
            tested = None
            if excluded_quick and not mutant["ctest"]:
                tested = run(["ctest", "--test-dir", build, "-j", str(jobs),
                              "--timeout", str(test_timeout)] + excluded_quick, tree)
                if tested.returncode == 0:
                    tested = None
            if tested is None:
                tested = run(["ctest", "--test-dir", build, "-j", str(jobs),
                              "--timeout", str(test_timeout)] + excluded + mutant["ctest"], tree)
            with open(os.path.join(logs, mutant["id"] + ".log"), "w", encoding="utf-8") as f:
                f.write(tested.stdout[-20000:])
            if tested.returncode == 0:
                return "survived", "", time.time() - start
            # A catch counts once the failing test fails again alone: a test
            # that a loaded machine made fail once is no catch.
            by = first_failure(tested.stdout)
            # A parameterised test's name goes on after a blank ("# GetParam() = ...").
            again = run(["ctest", "--test-dir", build, "--timeout", str(test_timeout),
                         "--no-tests=error", "-R", "^" + re.escape(by) + "($| )"], tree)
            if again.returncode != 0:
                return "caught", by, time.time() - start
        return "caught", by + " (twice, passing alone)", time.time() - start
    finally:
        restore(tree, mutant, text)


def stop_on_term(signal_number, frame):
    # A stopped run still restores the file it changed (try_mutant's finally).
    sys.exit(128 + signal_number)


def main():
    signal.signal(signal.SIGTERM, stop_on_term)
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--only", default="", help="comma-separated mutant ids")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--keep", default="", help="work in this directory and keep it")
    parser.add_argument("--report", default="", help="write the table (Markdown) here")
    parser.add_argument("--test-timeout", type=int, default=600)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--quick", action="store_true",
                        help="the host build's tests first; the whole suite only for a fault they miss")
    args = parser.parse_args()

    mutants = load_mutants()
    ids = [m["id"] for m in mutants]
    if len(set(ids)) != len(ids):
        sys.exit("mutants.py: two rows share an id")
    if args.list:
        for m in mutants:
            print("%-40s %s" % (m["id"], m["file"]))
        return 0
    if args.only:
        wanted = set(args.only.split(","))
        mutants = [m for m in mutants if m["id"] in wanted]

    work = args.keep or tempfile.mkdtemp(prefix="korvald-mutants-")
    tree = os.path.join(work, "src")
    build = os.path.join(work, "build")
    if not os.path.isdir(tree):
        made = run(["git", "worktree", "add", "--detach", tree, "HEAD"], TOP)
        if made.returncode != 0:
            sys.exit(made.stderr)
    else:
        # A kept work tree that a stopped run left with a fault in it.
        run(["git", "checkout", "--", "."], tree)
    configured = run(["cmake", "-S", tree, "-B", build], tree)
    built = run(["cmake", "--build", build, "-j", str(args.jobs)], tree)
    if configured.returncode != 0 or built.returncode != 0:
        sys.exit("the unchanged tree does not build:\n" + configured.stderr + built.stderr)

    # Tests that fail on the unchanged tree (a missing tool, a loaded
    # machine) would catch every fault: they are left out, and named.
    logs = os.path.join(work, "logs")
    os.makedirs(logs, exist_ok=True)
    clean_up_fixtures(build, tree, cleanup_tests(build, tree))
    baseline = run(["ctest", "--test-dir", build, "-j", str(args.jobs),
                    "--timeout", str(args.test_timeout)], tree)
    broken = failed_tests(baseline.stdout)
    if broken:
        # Once more, these alone: a test that only a loaded machine failed
        # stays in the run.
        again = run(["ctest", "--test-dir", build, "--timeout", str(args.test_timeout), "-R",
                     "^(" + "|".join(re.escape(n) for n in broken) + ")($| )"], tree)
        still = set(failed_tests(again.stdout))
        broken = [n for n in broken if n in still]
    # The figures tests compare the programs' sizes and the tests' counts
    # with the documents: any change of code changes one, which is no catch.
    skipped = [r"figures\..*"] + [re.escape(n) for n in broken]
    excluded = ["-E", "^(" + "|".join(skipped) + ")($| )"]
    excluded_quick = None
    if args.quick:
        excluded_quick = ["-E", "^(" + "|".join([r"(dos|windows|packages)\..*"] + skipped) + ")($| )"]
    if broken:
        print("left out, failing on the unchanged tree: " + ", ".join(broken), flush=True)

    rows = []
    for m in mutants:
        outcome, by, seconds = try_mutant(tree, build, m, args.jobs, args.test_timeout,
                                          excluded, logs, excluded_quick)
        rows.append((m, outcome, by))
        print("%-9s %-40s %s (%.0f s)" % (outcome, m["id"], by, seconds), flush=True)

    # Leave the build matching the unchanged tree for the next run.
    run(["cmake", "--build", build, "-j", str(args.jobs)], tree)
    lines = ["| fault | file | what a user would see | outcome | caught by |",
             "|---|---|---|---|---|"]
    for m, outcome, by in rows:
        lines.append("| %s | `%s` | %s | %s | %s |" % (
            m["id"], m["file"], m["seen"] or "nothing: " + m["why_unseen"], outcome, by))
    seen = [r for r in rows if r[0]["seen"] and r[1] != "unusable"]
    caught = [r for r in seen if r[1] == "caught"]
    unseen_survivors = [r for r in rows if not r[0]["seen"] and r[1] == "survived"]
    summary = ("%d faults; %d a user would see, %d of them caught (%.1f %%); "
               "%d that change nothing a user could see survived; %d unusable" % (
                   len(rows), len(seen), len(caught),
                   100.0 * len(caught) / len(seen) if seen else 100.0,
                   len(unseen_survivors), len([r for r in rows if r[1] == "unusable"])))
    lines.append("")
    lines.append(summary)
    if broken:
        lines.append("")
        lines.append("Left out, failing on the unchanged tree: " + ", ".join(broken))
    print(summary)
    if args.report:
        with open(args.report, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
    if not args.keep:
        run(["git", "worktree", "remove", "--force", tree], TOP)
        shutil.rmtree(work, ignore_errors=True)
    missed = [r for r in seen if r[1] == "survived"]
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
