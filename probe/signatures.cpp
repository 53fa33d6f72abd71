// Signature tests of the two driver kinds, through get_vector and peek_byte.
#include "signatures.h"

#include "memory.h"

namespace {

const uint8_t text_signature[4] = {'Z', 'Q', 'W', 'X'};
const uint16_t text_signature_offset = 3;

// Offsets 0-2 and 5-10 of a kind-1 handler; offsets 3-4 hold the value
// loaded into DS and are not compared.
const uint8_t code_fingerprint[9] = {0x53, 0x1E, 0xBB, 0x8E, 0xDB,
                                     0x84, 0xE4, 0x74, 0x20};
const uint16_t code_fingerprint_head = 3;
const uint16_t code_fingerprint_tail_offset = 5;

// Compares `count` bytes from offset `first` of the handler with
// `expected`, one at a time; offsets wrap within the handler's segment.
bool bytes_match(far_address handler, uint16_t first, const uint8_t* expected,
                 uint16_t count)
{
    for (uint16_t k = 0; k < count; ++k) {
        far_address place;
        place.segment = handler.segment;
        place.offset = static_cast<uint16_t>(handler.offset + first + k);
        uint8_t value = 0;
        if (!peek_byte(place, &value) || value != expected[k]) {
            return false;
        }
    }
    return true;
}

bool carries_text_signature(far_address handler)
{
    return bytes_match(handler, text_signature_offset, text_signature, 4);
}

bool carries_code_fingerprint(far_address handler)
{
    const uint16_t tail = sizeof code_fingerprint - code_fingerprint_head;
    return bytes_match(handler, 0, code_fingerprint, code_fingerprint_head) &&
           bytes_match(handler, code_fingerprint_tail_offset,
                       code_fingerprint + code_fingerprint_head, tail);
}

}  // namespace

bool probe_vector(uint8_t kind, uint8_t vector)
{
    const far_address handler = get_vector(vector);
    if (kind == text_signature_driver) {
        return carries_text_signature(handler);
    }
    if (kind == code_fingerprint_driver) {
        return carries_code_fingerprint(handler);
    }
    return false;
}
