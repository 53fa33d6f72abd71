#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""console_text_wine.py HCBTOOL_WRAPPER: hcbtool.exe under Wine on a
pseudo-terminal, where Wine gives it a real console, which shows text in
its own code page.  A path with letters of several scripts (no one code
page holds them all) named in a message must reach the terminal as those
letters, as Wine hands the console's characters to it in UTF-8; bytes of
UTF-8 written to the console as they are would show as other letters of
its code page.  Exits 0 when the message holds the path's letters."""

import os
import pty
import select
import sys
import tempfile
import time


def run_on_a_terminal(wrapper, args):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["LANG"] = "C.UTF-8"
        os.execv(wrapper, [wrapper] + args)
    out = b""
    deadline = time.time() + 120
    status = None
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                chunk = b""
            out += chunk
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
    else:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
    try:
        while True:
            ready, _, _ = select.select([fd], [], [], 0.2)
            if not ready:
                break
            chunk = os.read(fd, 4096)
            if not chunk:
                break
            out += chunk
    except OSError:
        pass
    os.close(fd)
    return status, out


def main():
    wrapper = sys.argv[1]
    with tempfile.TemporaryDirectory() as top:
        folder = os.path.join(top, "d\u00e4t\u00e4 \u20ac\u0416")
        os.mkdir(folder)
        missing = os.path.join(folder, "\u03a9.hcb")
        status, out = run_on_a_terminal(wrapper, ["check", missing])
        wanted = ("hcbtool: %s: No such file or directory" % missing).encode("utf-8")
        faults = []
        if status is None or not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 6:
            faults.append("ended with status %r, not exit code 6" % status)
        if wanted not in out:
            faults.append("the message did not reach the terminal as written: %r" % out[-300:])
        print("path_in_a_message: %s" % ("; ".join(faults) if faults else "ok"))
        return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
