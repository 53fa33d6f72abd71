#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""early_event_wine.py VELTRIM_WRAPPER: a console event in the first
milliseconds of veltrim.exe under Wine, on a pseudo-terminal (a real
console there): SIGINT, which Wine turns into a Ctrl-C event, sent at one
moment after another from the start.  No event may be lost: every run ends.
Once the program's own code runs, the event answers the prompt as a key
other than Y would: the banner and the prompt printed, exit code 0, nothing
opened.  Sooner, while Wine itself is still starting, the program never
runs: Wine's start-up dies by the signal, or ends with exit code 0, having
printed nothing; the station is untouched either way.  A run that prints
anything else, ends with another code, or waits for the key has lost the
event."""

import os
import pty
import re
import select
import shutil
import signal
import sys
import tempfile
import time

LIST = b"N0CALL @ W1BBS\r\nK1ABC @ K2XYZ\r\n"
PROMPT = (b"VELTRIM v1.00, by ARNSEM\nConvert old HBB to the new HCB format.\n\n"
          b"Do you want to continue?\nPress a Y to continue, any other key to exit.\n")
# Milliseconds from the start to the event: dense where Wine starts the
# program, then sparser up to where it waits for the key.
DELAYS = [0, 1, 2, 3, 4, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 64, 96, 128, 256,
          512, 1000, 2000, 4000]
ENDS_WITHIN = 30


def console_text(raw):
    """What the console shows: Wine's escape sequences and CRs left out."""
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", raw).replace(b"\r", b"")


def run_once(wrapper, top, delay_ms):
    """(outcome, what it printed): 'answered', 'not_started', or a fault."""
    ready_read, ready_write = os.pipe()
    pid, fd = pty.fork()
    if pid == 0:
        os.close(ready_read)
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        os.chdir(top)
        os.close(ready_write)  # the clock starts here: the program's exec follows
        try:
            os.execv(wrapper, [wrapper])
        finally:
            os._exit(127)
    os.close(ready_write)
    os.read(ready_read, 1)
    os.close(ready_read)
    time.sleep(delay_ms / 1000.0)
    os.kill(pid, signal.SIGINT)
    out = b""
    deadline = time.time() + ENDS_WITHIN
    status = None
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                out += os.read(fd, 4096)
            except OSError:
                pass
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
    else:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(fd)
        return "lost: still running after %d s" % ENDS_WITHIN, out
    while True:
        ready, _, _ = select.select([fd], [], [], 0.05)
        try:
            chunk = os.read(fd, 4096) if ready else b""
        except OSError:
            chunk = b""
        if not chunk:
            break
        out += chunk
    os.close(fd)
    shown = console_text(out)
    if os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGINT and not shown:
        return "not_started", out
    code = os.WEXITSTATUS(status) if os.WIFEXITED(status) else -os.WTERMSIG(status)
    if code == 0 and not shown:
        return "not_started", out
    if code == 0 and shown == PROMPT:
        return "answered", out
    return "ended with %d after printing %r" % (code, shown[-120:]), out


def station_fault(top):
    names = os.listdir(os.path.join(top, "SYSTEM"))
    if names != ["KORVALD.HBB"]:
        return "SYSTEM holds %s" % sorted(names)
    with open(os.path.join(top, "SYSTEM", "KORVALD.HBB"), "rb") as f:
        if f.read() != LIST:
            return "the list changed"
    return None


def main():
    wrapper = os.path.abspath(sys.argv[1])
    counts = {}
    failures = 0
    for delay in DELAYS:
        top = tempfile.mkdtemp(prefix="veltrim-early-")
        try:
            os.mkdir(os.path.join(top, "SYSTEM"))
            with open(os.path.join(top, "SYSTEM", "KORVALD.HBB"), "wb") as f:
                f.write(LIST)
            outcome, out = run_once(wrapper, top, delay)
            fault = station_fault(top)
        finally:
            shutil.rmtree(top, ignore_errors=True)
        counts[outcome] = counts.get(outcome, 0) + 1
        if outcome not in ("answered", "not_started") or fault:
            failures += 1
            print("FAIL event at %d ms: %s%s" % (delay, outcome, "; " + fault if fault else ""))
    if counts.get("answered", 0) == 0:
        failures += 1
        print("FAIL no event reached the program: the delays tried nothing")
    print("[ figures  ] events at %d moments: %s" % (
        len(DELAYS), ", ".join("%s %d" % item for item in sorted(counts.items()))))
    print("%d runs, %d failed" % (len(DELAYS), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
