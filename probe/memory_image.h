// SPDX-License-Identifier: MIT
// get_vector and peek_byte (memory.h) over a raw image of real-mode memory,
// from linear address 0 upward, as the hosts without real-mode memory read
// it.  The image's layout lives here once: vector v is the four bytes at
// 4 * v, the offset then the segment, and seg:off is linear address
// seg * 16 + off.  Each host supplies read_memory_image from its own file
// calls.
#pragma once

#include <stdint.h>

// The variable that names the image file.
#define DRVPROBE_IMAGE_VARIABLE "DRVPROBE_IMAGE"

// Reads count bytes at a linear address of the image; false unless all of
// them are there (no variable, no file, not a file, past the end: false).
bool read_memory_image(uint32_t linear, uint8_t* buffer, uint32_t count);
