// SPDX-License-Identifier: MIT
// Handler bytes of both driver kinds and the offsets a probe reads of them,
// from which the unit tests build their cases.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

// Kind 0: "ZQWX" at offsets 3-6, `free_byte` everywhere else.
inline std::vector<uint8_t> text_driver_handler(uint8_t free_byte) {
    return {free_byte, free_byte, free_byte, 'Z',       'Q',       'W',
            'X',       free_byte, free_byte, free_byte, free_byte, free_byte};
}

// Kind 1, with `low` and `high` as the value loaded into DS.
inline std::vector<uint8_t> code_driver_handler(uint8_t low, uint8_t high) {
    return {0x53, 0x1E, 0xBB, low, high, 0x8E, 0xDB, 0x84, 0xE4, 0x74, 0x20, 0x90};
}

inline std::vector<uint8_t> with_byte(std::vector<uint8_t> bytes, size_t offset, uint8_t value) {
    bytes[offset] = value;
    return bytes;
}

// Offsets from the handler's entry that a full test of each kind reads, in order.
inline std::vector<uint16_t> text_signature_offsets() { return {3, 4, 5, 6}; }

inline std::vector<uint16_t> code_fingerprint_offsets() { return {0, 1, 2, 5, 6, 7, 8, 9, 10}; }

// The first `count` of a list of offsets: a test that stopped early.
inline std::vector<uint16_t> first(std::vector<uint16_t> offsets, size_t count) {
    offsets.resize(count);
    return offsets;
}
