// SPDX-License-Identifier: MIT
// Little-endian reads and writes of on-disk integers, kept in one place.
#pragma once

#include <stdint.h>

inline int32_t read_le32(const uint8_t* bytes) {
    uint32_t value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                     uint32_t(bytes[3]) << 24;
    return int32_t(value);
}

inline void write_le32(uint8_t* bytes, int32_t signed_value) {
    uint32_t value = uint32_t(signed_value);
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
    bytes[2] = uint8_t(value >> 16);
    bytes[3] = uint8_t(value >> 24);
}
