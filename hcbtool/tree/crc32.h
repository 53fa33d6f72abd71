// SPDX-License-Identifier: MIT
// CRC-32 (the polynomial of zip and PNG, reflected, 0xEDB88320), for the
// redo file's own check and its record of the old tree's sectors.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The CRC of count bytes, continued from crc (0 to start).
uint32_t crc32_of(const uint8_t* bytes, size_t count, uint32_t crc = 0);
