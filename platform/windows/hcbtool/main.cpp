// SPDX-License-Identifier: MIT
// hcbtool on Windows: the same command line as on the other hosts, its
// arguments taken from the wide command line (wmain) as UTF-8, with
// standard output and error binary, so that each line ends in LF there too,
// and text for a console handed to it as characters (console_text.h).
#include <stdio.h>

#include <fcntl.h>
#include <io.h>

#include <string>
#include <vector>

#include "commands.h"
#include "console_text.h"
#include "standard_handles.h"
#include "stop_requests.h"
#include "wide_path.h"

int wmain(int argc, wchar_t** wide) {
    if (!fill_missing_standard_handles()) return exit_io;
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Written in pieces of 64 KiB: the C runtime's own buffer makes a call
    // of the system for every few lines, which under Wine costs more than
    // the tree's walk.
    static char output_buffer[64 << 10];
    setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) words.push_back(utf8_text(wide[i]));
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    int code;
    {
        console_text console;
        code = run_command_line(argc, argv.data());
    }
    return end_of_process(code);
}
