// SPDX-License-Identifier: MIT
// Reading veltrim's console output.
#include "console_text.h"

#include <ctype.h>
#include <stdint.h>

std::string failure_line(const std::string& output) {
    if (output.size() < 2 || output.compare(output.size() - 2, 2, "\r\n") != 0) return "";
    std::string body = output.substr(0, output.size() - 2);
    size_t cut = body.find_last_of("\r\n");
    std::string line = cut == std::string::npos ? body : body.substr(cut + 1);
    const std::string progress = "  Line: ";
    if (line.compare(0, progress.size(), progress) == 0) {
        size_t digits = progress.size();
        while (digits < line.size() && isdigit(uint8_t(line[digits]))) ++digits;
        line = line.substr(digits);
    }
    return line;
}

std::string phase_of(const std::string& output) {
    struct mark {
        const char* text;
        const char* phase;
    };
    const mark marks[] = {{"  Pass number 1", "pass 1"},
                          {"  Pass number 2", "pass 2"},
                          {"  Pass number 3", "pass 3"},
                          {"CONVERTING THE FILE....", "conversion"},
                          {"Done, ", "done"}};
    std::string phase = "before";
    size_t latest = 0;
    for (const mark& m : marks) {
        size_t at = output.rfind(m.text);
        if (at != std::string::npos && at >= latest) {
            latest = at;
            phase = m.phase;
        }
    }
    return phase;
}
