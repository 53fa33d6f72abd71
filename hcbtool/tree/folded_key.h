// SPDX-License-Identifier: MIT
// A key as the key order sees it (small letters as capitals), packed in one
// word, for sets of keys: equal words for keys the order takes as equal.
#pragma once

#include <stdint.h>

#include "hcb_record.h"

// call must be zero-terminated within its 7 bytes; at most 6 characters count.
inline uint64_t folded_key(const char* call) {
    uint64_t key = 0;
    for (uint32_t i = 0; i < hcb_field_size - 1 && call[i] != 0; ++i) {
        char c = call[i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        key |= uint64_t(uint8_t(c)) << (8 * i);
    }
    return key;
}

// Whether the 23 bytes hold a record with a key: a call with its zero
// within the field, not empty.
inline bool has_key(const uint8_t raw[hcb_record_size]) {
    const char* call = hcb_call_text(raw);
    return call[0] != 0 && hcb_field_terminated(call);
}
