#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""raw_console_wine.py VELTRIM_WRAPPER: veltrim.exe under Wine on a
pseudo-terminal, where Wine gives it a real console.  The answer to the
prompt is one key, taken without Enter; Ctrl-C is an ordinary key, not a
stop; a key with an extended code (an arrow) is an answer like any other
that is not Y.  Each case runs in a fresh station."""

import os
import pty
import select
import shutil
import sys
import tempfile
import time

LIST = b"N0CALL @ W1BBS\r\nK1ABC @ K2XYZ\r\n"
PROMPT = b"any other key to exit."

# name, the bytes typed, whether the list is converted
CASES = [
    ("y_without_enter", b"y", True),
    ("ctrl_c_is_a_key", b"\x03", False),
    ("arrow_key_is_a_key", b"\x1b[A", False),
    ("other_key", b"q", False),
]


def read_until(fd, wanted, seconds, out):
    end = time.time() + seconds
    while time.time() < end and wanted not in out:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            return out
        if not chunk:
            return out
        out += chunk
    return out


def run_case(wrapper, typed):
    top = tempfile.mkdtemp(prefix="veltrim-console-")
    try:
        os.mkdir(os.path.join(top, "SYSTEM"))
        with open(os.path.join(top, "SYSTEM", "KORVALD.HBB"), "wb") as f:
            f.write(LIST)
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(top)
            os.execv(wrapper, [wrapper])
        out = read_until(fd, PROMPT, 60, b"")
        if PROMPT not in out:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            return "no prompt: %r" % out[-200:]
        os.write(fd, typed)
        out = read_until(fd, b"\x00never", 60 if typed == b"y" else 5, out)
        deadline = time.time() + 30
        status = None
        while time.time() < deadline:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                break
            read_until(fd, b"\x00never", 0.2, b"")
        else:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            return "did not end after the key: %r" % out[-200:]
        os.close(fd)
        names = sorted(os.listdir(os.path.join(top, "SYSTEM")))
        list_after = None
        if "KORVALD.HBB" in names:
            with open(os.path.join(top, "SYSTEM", "KORVALD.HBB"), "rb") as f:
                list_after = f.read()
        return status, names, list_after, out
    finally:
        shutil.rmtree(top, ignore_errors=True)


def main():
    wrapper = sys.argv[1]
    failed = 0
    for name, typed, converts in CASES:
        result = run_case(wrapper, typed)
        if isinstance(result, str):
            print("%s: %s" % (name, result))
            failed += 1
            continue
        status, names, list_after, out = result
        wanted_names = ["KORVALD.HCB"] if converts else ["KORVALD.HBB"]
        faults = []
        if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
            faults.append("ended with status %#x, not exit code 0" % status)
        if names != wanted_names:
            faults.append("SYSTEM holds %s, wanted %s" % (names, wanted_names))
        if not converts and list_after != LIST:
            faults.append("the list changed")
        if converts and b"record written" not in out:
            faults.append("no conversion shown: %r" % out[-200:])
        print("%s: %s" % (name, "; ".join(faults) if faults else "ok"))
        failed += bool(faults)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
