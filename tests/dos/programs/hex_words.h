// SPDX-License-Identifier: MIT
// Hexadecimal numbers from the command line of the test programs.
#pragma once

#include <stdint.h>

// The value of a word of hexadecimal digits; false when it holds anything
// else or is empty.
inline bool hex_value(const char* word, uint32_t* value) {
    uint32_t result = 0;
    if (*word == 0) return false;
    for (; *word != 0; ++word) {
        char c = *word;
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = uint32_t(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = uint32_t(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = uint32_t(c - 'a' + 10);
        } else {
            return false;
        }
        result = result << 4 | digit;
    }
    *value = result;
    return true;
}
