// SPDX-License-Identifier: MIT
// The probe's one window on the machine: an interrupt vector and the bytes
// of real-mode memory it leads to.  Each platform supplies these two
// functions in a folder of its own; the logic in probe/ calls nothing else.
#pragma once

#include <stdint.h>

struct far_address {
    uint16_t segment;
    uint16_t offset;
};

// The far address held in interrupt vector 0..255.
far_address get_vector(uint8_t vector);

// The byte stored at a far address; only reads.  A platform that cannot
// reach the byte reports false, which the probe takes as "no match".
bool peek_byte(far_address address, uint8_t* value);
