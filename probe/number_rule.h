// SPDX-License-Identifier: MIT
// The rule by which drvprobe reads its decimal arguments: leading white
// space, one optional sign, then digits up to the first other byte.  The
// value is kept whole, so a number too large for a range stays too large.
#pragma once

#include <stdint.h>

struct decimal_number {
    bool negative;
    // Grows no further once it reaches magnitude_ceiling, so it never wraps.
    uint32_t magnitude;
};

// Every magnitude at or above this reads as "too large for any range".
const uint32_t magnitude_ceiling = 100000000;

// Reads text as a decimal number; false when the text holds none.
bool read_number(const char* text, decimal_number* number);

// Whether the number lies in 0..highest; -0 counts as 0.
bool number_in_range(decimal_number number, uint32_t highest);
