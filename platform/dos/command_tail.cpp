// SPDX-License-Identifier: MIT
// Splitting the PSP command tail (a length byte, the text, a CR) into words
// at blanks and tabs, as DOS programs receive their arguments.
#include "command_tail.h"

#include <stdint.h>

extern "C" char dos_command_tail[0x80];

int command_words(const char** words, int max_words) {
    constexpr uint8_t longest_tail = 0x7E;
    uint8_t length = uint8_t(dos_command_tail[0]);
    if (length > longest_tail) length = longest_tail;
    char* end = dos_command_tail + 1 + length;
    *end = 0;  // in place of the CR: the last word's end
    int count = 0;
    bool in_word = false;
    for (char* c = dos_command_tail + 1; c < end; ++c) {
        if (*c == ' ' || *c == '\t') {
            *c = 0;
            in_word = false;
        } else if (!in_word && count < max_words) {
            words[count++] = c;
            in_word = true;
        }
    }
    return count;
}
