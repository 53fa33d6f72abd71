// SPDX-License-Identifier: MIT
// Byte reads and writes anywhere in real-mode memory, through FS, for the
// DOS test programs.
#pragma once

#include <stdint.h>

inline uint8_t peek(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile(
        "movw %w1, %%fs\n\t"
        "movb %%fs:(%w2), %b0"
        : "=q"(value)
        : "r"(segment), "b"(offset)
        : "memory");
    return value;
}

inline uint16_t peek_word(uint16_t segment, uint16_t offset) {
    return uint16_t(peek(segment, offset) | peek(segment, uint16_t(offset + 1)) << 8);
}

inline void poke(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile(
        "movw %w0, %%fs\n\t"
        "movb %b2, %%fs:(%w1)"
        :
        : "r"(segment), "b"(offset), "q"(value)
        : "memory");
}
