// The end of a DOS program; the start-up hands main's result to it.
#pragma once

extern "C" [[noreturn]] void dos_exit(int code);
