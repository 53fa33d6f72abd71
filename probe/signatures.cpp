// SPDX-License-Identifier: MIT
// Signature tests of the two driver kinds, through get_vector and peek_byte.
#include "signatures.h"

#include "memory.h"

namespace {

// "ZQWX" at offsets 3-6 of a kind-0 handler.
const uint8_t text_offsets[4] = {3, 4, 5, 6};
const uint8_t text_signature[4] = {'Z', 'Q', 'W', 'X'};

// Offsets 0-2 and 5-10 of a kind-1 handler; offsets 3-4 hold the value
// loaded into DS and are not compared.
const uint8_t code_offsets[9] = {0, 1, 2, 5, 6, 7, 8, 9, 10};
const uint8_t code_fingerprint[9] = {0x53, 0x1E, 0xBB, 0x8E, 0xDB, 0x84, 0xE4, 0x74, 0x20};

// Reading the bytes one at a time, or in pairs: a pair is compared once
// both of its bytes have been read.
const unsigned one_at_a_time = 0;
const unsigned in_pairs = 1;

// Reads the handler's bytes at the given offsets, in order, and stops after
// the first byte (or pair) that differs or cannot be reached.  Offsets wrap
// within the handler's segment.
bool carries(far_address handler, const uint8_t* offsets, const uint8_t* expected, unsigned count,
             unsigned grouping) {
    bool differs = false;
    for (unsigned k = 0; k < count; ++k) {
        far_address place;
        place.segment = handler.segment;
        place.offset = static_cast<uint16_t>(handler.offset + offsets[k]);
        uint8_t value = 0;
        if (!peek_byte(place, &value) || value != expected[k]) {
            differs = true;
        }
        if (differs && (k & grouping) == grouping) {
            return false;
        }
    }
    return !differs;
}

}  // namespace

bool probe_vector(uint8_t kind, uint8_t vector) {
    const far_address handler = get_vector(vector);
    if (kind == text_signature_driver) {
        return carries(handler, text_offsets, text_signature, 4, in_pairs);
    }
    if (kind == code_fingerprint_driver) {
        return carries(handler, code_offsets, code_fingerprint, 9, one_at_a_time);
    }
    return false;
}
