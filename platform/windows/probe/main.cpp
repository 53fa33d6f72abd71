// SPDX-License-Identifier: MIT
// drvprobe on Windows: hands the arguments after the command name to the
// shared command entry and exits with its code.  Prints nothing.  Missing
// standard handles are supplied first.
//
// The arguments are taken from the wide command line (wmain) and turned
// into UTF-8, so that every character other than ASCII reaches the command
// entry as bytes from 80h up, which its number rule never takes for a digit
// or white space.  The narrow command line would hand it the ANSI code
// page's nearest fit instead: a full-width digit as an ASCII one.
#include <string>
#include <vector>

#include "drvprobe.h"
#include "layer.h"
#include "standard_handles.h"
#include "wide_path.h"

int wmain(int argc, wchar_t** wide) {
    if (!fill_missing_standard_handles() || argc < 1) {
        return drvprobe_not_found;
    }
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) words.push_back(utf8_text(wide[i]));
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    const int code = drvprobe_main(argc - 1, argv.data());
    close_memory_image();
    return code;
}
