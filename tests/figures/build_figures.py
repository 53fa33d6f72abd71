# SPDX-License-Identifier: MIT
"""The figures a build gives, by name, for check_figures.py (`build:NAME` in
figures.tsv).  Each is read from what the build made, never typed:

    version                    the project's version (CMakeCache.txt)
    PROGRAM.COM.bytes          a DOS program's file (build/dos)
    PROGRAM.COM.image          its file and its PSP: less than that, and
                               DOS's loader refuses to load it
    PROGRAM.COM.pad            the bytes between the file's end and .bss
    PROGRAM.COM.bss            its zeroed data
    PROGRAM.COM.stack          its stack reserve
    PROGRAM.COM.need           the memory block it needs, from its PSP: a
                               block of that many bytes runs it, one of 16
                               fewer is refused (dos.memory shows both)
    PROGRAM.COM.need_less_16   that less one paragraph
    PROGRAM.COM.need_kib       the need in whole KiB, rounded up
    PROGRAM.exe.bytes          a Windows program as the zip holds it
                               (stripped of symbols and debug sections)
    PROGRAM.exe.built_bytes    as the build tree keeps it, for a debugger

A figure whose program was not built here (no DOS or Windows build) is
None: the check says it left it out.
"""

import os
import re
import shutil
import subprocess
import tempfile

DOS_PROGRAMS = ("VELTRIM", "DRVPROBE")
WINDOWS_PROGRAMS = {"veltrim": "converter", "drvprobe": "probe", "hcbtool": "hcbtool"}
PSP = 256
PARAGRAPH = 16


class BuildFigures:
    """The build figures of one host build directory, each found once."""

    def __init__(self, build):
        self.build = os.path.abspath(build)
        self._found = {}

    def windows_dir(self):
        return os.path.join(self.build, "windows", "platform", "windows")

    def value(self, name):
        """The figure `name`, None where its program was not built; KeyError
        for a name this module does not know."""
        if name not in self._found:
            self._found[name] = self._find(name)
        return self._found[name]

    def _find(self, name):
        if name == "version":
            return self._cache_entry("CMAKE_PROJECT_VERSION")
        dos = re.fullmatch(r"(%s)\.COM\.(\w+)" % "|".join(DOS_PROGRAMS), name)
        if dos:
            return self._dos_figure(dos.group(1), dos.group(2))
        windows = re.fullmatch(r"(%s)\.exe\.(\w+)" % "|".join(WINDOWS_PROGRAMS), name)
        if windows:
            return self._windows_figure(windows.group(1), windows.group(2))
        raise KeyError(name)

    def _cache_entry(self, key):
        with open(os.path.join(self.build, "CMakeCache.txt")) as f:
            found = re.search(r"^%s:[A-Z]+=(.*)$" % key, f.read(), re.M)
        return found.group(1) if found else None

    def _dos_figure(self, program, what):
        com = os.path.join(self.build, "dos", program + ".COM")
        if not os.path.exists(com):
            return None
        size = os.path.getsize(com)
        with open(os.path.join(self.build, "dos", program + ".MAP")) as f:
            layout = f.read()

        def symbol(name):
            return int(re.search(r"0x([0-9a-f]+)\s+%s = " % name, layout).group(1), 16)

        need = symbol("dos_far_start")
        figures = {
            "bytes": size,
            "image": size + PSP,
            "pad": symbol("__bss_start") - symbol("__file_end"),
            "bss": symbol("__bss_end") - symbol("__bss_start"),
            "stack": symbol("dos_stack_room"),
            "need": need,
            "need_less_16": need - PARAGRAPH,
            "need_kib": -(-need // 1024),
        }
        if what not in figures:
            raise KeyError("%s.COM.%s" % (program, what))
        return figures[what]

    def _windows_figure(self, program, what):
        exe = os.path.join(self.windows_dir(), WINDOWS_PROGRAMS[program], program + ".exe")
        if what not in ("bytes", "built_bytes"):
            raise KeyError("%s.exe.%s" % (program, what))
        if not os.path.exists(exe):
            return None
        if what == "built_bytes":
            return os.path.getsize(exe)
        strip = self._cache_entry("KORVALD_MINGW_STRIP") or shutil.which("x86_64-w64-mingw32-strip")
        if not strip:
            return None
        with tempfile.TemporaryDirectory() as scratch:
            copy = os.path.join(scratch, program + ".exe")
            shutil.copyfile(exe, copy)
            subprocess.run([strip, copy], check=True)
            return os.path.getsize(copy)
