// SPDX-License-Identifier: MIT
// drvprobe on Windows: hands the arguments after the command name to the
// shared command entry and exits with its code.  Prints nothing.  Missing
// standard handles are supplied first.
//
// The arguments are taken from the wide command line (wmain) and turned
// into UTF-8, so that every character other than ASCII reaches the command
// entry as bytes from 80h up, which its number rule never takes for a digit
// or white space.  The narrow command line would hand it the ANSI code
// page's nearest fit instead: a full-width digit as an ASCII one.  The
// copies come from the process heap, which keeps the C++ library out of
// the program.
#include <windows.h>

#include "drvprobe.h"
#include "layer.h"
#include "standard_handles.h"

namespace {

// The UTF-8 form of a wide argument; an empty text where it cannot be
// made, which the command entry refuses like any other wrong argument.
const char* utf8_argument(const wchar_t* wide) {
    static const char nothing[] = "";
    int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return nothing;
    char* text = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, SIZE_T(size)));
    if (text == nullptr) return nothing;
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, size, nullptr, nullptr) != size) {
        return nothing;
    }
    return text;
}

}  // namespace

int wmain(int argc, wchar_t** wide) {
    if (!fill_missing_standard_handles() || argc < 1) {
        return drvprobe_not_found;
    }
    const char** argv = static_cast<const char**>(
        HeapAlloc(GetProcessHeap(), 0, sizeof(const char*) * SIZE_T(argc)));
    if (argv == nullptr) return drvprobe_not_found;
    for (int i = 1; i < argc; ++i) argv[i - 1] = utf8_argument(wide[i]);
    argv[argc - 1] = nullptr;
    const int code = drvprobe_main(argc - 1, argv);
    close_memory_image();
    return code;
}
