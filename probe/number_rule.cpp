// SPDX-License-Identifier: MIT
// Reading a decimal argument without wrapping or shortening its value.
#include "number_rule.h"

namespace {

// TAB, LF, VT, FF, CR and space; bytes from 80h up never count.
bool is_white_space(unsigned char byte) { return byte == ' ' || (byte >= 0x09 && byte <= 0x0D); }

bool is_digit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

bool read_number(const char* text, decimal_number* number) {
    const unsigned char* next = reinterpret_cast<const unsigned char*>(text);
    while (is_white_space(*next)) {
        ++next;
    }
    number->negative = false;
    if (*next == '+' || *next == '-') {
        number->negative = (*next == '-');
        ++next;
    }
    if (!is_digit(*next)) {
        return false;
    }
    number->magnitude = 0;
    while (is_digit(*next)) {
        if (number->magnitude < magnitude_ceiling) {
            number->magnitude = number->magnitude * 10 + (*next - '0');
        }
        ++next;
    }
    return true;
}

bool number_in_range(decimal_number number, uint32_t highest) {
    if (number.negative && number.magnitude != 0) {
        return false;
    }
    return number.magnitude <= highest;
}
