// SPDX-License-Identifier: MIT
// DRVPROBE.COM: the probe's command entry with the words of the DOS command
// line; its result is the exit code (ERRORLEVEL).
#include "command_tail.h"
#include "drvprobe.h"

namespace {
constexpr int max_words = 64;
}

int main() {
    static const char* words[max_words];
    int count = command_words(words, max_words);
    return drvprobe_main(count, words);
}
