# SPDX-License-Identifier: MIT
"""One headless DOSBox session that runs a batch of DOS commands.

A session costs about 0.7 s to start and a program run inside it about a
millisecond, so each test script gathers all its runs into one session.
The drive C: is a host directory that the script fills before and reads
after.  DOSBox runs as an unprivileged user when the script runs as root,
because root ignores the read-only bits that some runs depend on.  Exit
codes come back only through IF ERRORLEVEL lines that write files.  The
lines run from the batch file C:\RUN.BAT.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77  # CTest's SKIP_RETURN_CODE for the DOS tests
NOBODY = 65534

CONFIG = """\
[sdl]
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=dynamic
cycles=fixed 300000
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[dos]
ems=false
xms={xms}
umb=false
[autoexec]
mount c "{drive}"{mounts}
c:
CALL RUN.BAT
exit
"""


def arguments(description, programs, helpers, model=False, more=()):
    """The command line of a DOS test script: --programs and --helpers, the
    directories of the programs under test and of the test's own .COM
    helpers; --model, the directory of veltrim_model.py, which is put on the
    module path; and the script's own options, (flags, settings) pairs."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--programs", required=True, help="directory of " + programs)
    parser.add_argument("--helpers", required=True, help="directory of " + helpers)
    if model:
        parser.add_argument("--model", required=True, help="directory of veltrim_model.py")
    for flags, settings in more:
        parser.add_argument(*flags, **settings)
    args = parser.parse_args()
    if model:
        sys.path.insert(0, args.model)
    return args


def missing():
    """SKIP, with the reason printed, when DOSBox is not installed; None
    when it is."""
    if dosbox_program() is not None:
        return None
    print("SKIP: dosbox is not installed")
    return SKIP


def dosbox_program():
    return shutil.which("dosbox")


def can_drop_privileges():
    return os.geteuid() != 0 or shutil.which("setpriv") is not None


class Session:
    """A scratch directory with drive C: in it, and the lines to run there."""

    def __init__(self, label, xms=False):
        """With xms, DOSBox's own XMS driver is loaded (extended memory)."""
        self.xms = xms
        self.top = tempfile.mkdtemp(prefix="korvald-dos-%s-" % label)
        os.chmod(self.top, 0o755)
        self.drive = os.path.join(self.top, "c")
        os.mkdir(self.drive)
        self.lines = []
        self.mounts = []  # (drive letter, host directory)
        self.tmpfs = []

    def path(self, *parts):
        """A host path inside drive C:."""
        return os.path.join(self.drive, *parts)

    def put(self, dos_name, data):
        """Writes a file onto drive C: (DOS path with backslashes)."""
        host = self.path(*dos_name.split("\\"))
        os.makedirs(os.path.dirname(host), exist_ok=True)
        with open(host, "wb") as f:
            f.write(data)
        return host

    def copy_in(self, host_file, dos_name):
        with open(host_file, "rb") as f:
            return self.put(dos_name, f.read())

    def run(self, line):
        self.lines.append(line)

    def small_disk(self, letter, size):
        """A further drive on a tmpfs of the given size (e.g. "64k"), for a
        real full disk; its host directory, or None when mounting is not
        permitted here."""
        host = os.path.join(self.top, "disk_" + letter.lower())
        os.mkdir(host)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0755" % size,
                               "tmpfs", host], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        if done.returncode != 0:
            os.rmdir(host)
            return None
        self.tmpfs.append(host)
        self.mounts.append((letter, host))
        return host

    def record_exit_code(self, dos_dir):
        """Lines that leave the last program's exit code in dos_dir as files
        RC1 (non-empty when the code is 1 or more) and RC2 (2 or more)."""
        self.run("IF ERRORLEVEL 1 ECHO 1 >%s\\RC1" % dos_dir)
        self.run("IF ERRORLEVEL 2 ECHO 2 >%s\\RC2" % dos_dir)

    def exit_code(self, dos_dir):
        """The code that record_exit_code saw: 0, 1, or 2 for 2 and more;
        None when the lines never ran."""
        rc1 = self.path(*dos_dir.strip("\\").split("\\"), "RC1")
        rc2 = self.path(*dos_dir.strip("\\").split("\\"), "RC2")
        if not os.path.exists(rc1):
            return None
        if os.path.getsize(rc2) > 0:
            return 2
        return 1 if os.path.getsize(rc1) > 0 else 0

    def start(self, timeout=60, read_only=()):
        """Runs every line in one DOSBox session; returns DOSBox's log.
        The host files named in read_only lose their write bits first."""
        home = os.path.join(self.top, "home")
        os.makedirs(home, exist_ok=True)
        config = os.path.join(self.top, "dosbox.conf")
        mounts = "".join('\nmount %s "%s"' % m for m in self.mounts)
        with open(config, "w") as f:
            f.write(CONFIG.format(drive=self.drive, mounts=mounts,
                                  xms="true" if self.xms else "false"))
        # DOSBox's [autoexec] holds only a few kilobytes: the lines go into
        # a batch file that it calls.
        self.put("RUN.BAT", "".join(line + "\r\n" for line in self.lines).encode("latin-1"))
        command = ["timeout", "-k", "5", str(timeout), dosbox_program(),
                   "-noconsole", "-conf", config]
        if os.geteuid() == 0:
            for root, dirs, files in os.walk(self.top):
                for name in dirs + files:
                    os.lchown(os.path.join(root, name), NOBODY, NOBODY)
            os.lchown(self.top, NOBODY, NOBODY)
            command = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                       "--clear-groups"] + command
        for path in read_only:
            os.chmod(path, 0o444)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
               "SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"}
        done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        log = done.stdout.decode("latin-1")
        if done.returncode == 124:
            raise RuntimeError("DOSBox did not finish in %d s:\n%s" % (timeout, log))
        if done.returncode != 0:
            raise RuntimeError("DOSBox failed (%d):\n%s" % (done.returncode, log))
        return log

    def remove(self):
        for host in self.tmpfs:
            subprocess.run(["umount", host], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.top, ignore_errors=True)


def report(total, failed, log):
    """Prints the closing count (and the tail of DOSBox's log when a run
    failed); returns the script's exit code."""
    print("%d passed, %d failed" % (total - failed, failed))
    if failed:
        print("DOSBox log:\n" + log[-2000:])
    return 1 if failed else 0


def clean_up(session):
    """Removes the session's directory unless KORVALD_KEEP_DOS asks to keep it."""
    if not os.environ.get("KORVALD_KEEP_DOS"):
        session.remove()
