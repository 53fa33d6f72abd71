// SPDX-License-Identifier: MIT
// The end of a DOS program (dos_int21.S); the start-up hands main's result
// to it.  A batch file sees the code as ERRORLEVEL.
#pragma once

extern "C" [[noreturn]] void dos_exit(int code);
