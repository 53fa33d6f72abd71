// SPDX-License-Identifier: MIT
// The probe's memory read from an image: the vector table and far
// addresses.  Whatever cannot be read makes every handler byte unreachable
// (the vector itself) or that one byte, which the probe takes as no match.
#include "memory_image.h"

#include "memory.h"

namespace {

// False when the vector itself could not be read: its handler is nowhere.
bool handler_reachable = true;

uint16_t little_endian_word(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

far_address get_vector(uint8_t vector) {
    uint8_t entry[4];
    far_address handler = {0, 0};
    handler_reachable = read_memory_image(4u * vector, entry, sizeof entry);
    if (handler_reachable) {
        handler.offset = little_endian_word(entry);
        handler.segment = little_endian_word(entry + 2);
    }
    return handler;
}

bool peek_byte(far_address address, uint8_t* value) {
    if (!handler_reachable) return false;
    const uint32_t linear = address.segment * 16u + address.offset;
    return read_memory_image(linear, value, 1);
}
