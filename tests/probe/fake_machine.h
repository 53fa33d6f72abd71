// SPDX-License-Identifier: MIT
// A stand-in for the machine behind get_vector and peek_byte: a vector
// table, the first megabyte and 64 KiB of memory, bytes that cannot be
// reached, and a log of every call the probe makes.
#pragma once

#include <stdint.h>

#include <ostream>
#include <set>
#include <vector>

#include "memory.h"

bool operator==(const far_address& left, const far_address& right);
std::ostream& operator<<(std::ostream& out, const far_address& address);

struct fake_machine {
    far_address vectors[256];
    std::vector<uint8_t> memory;
    // Linear addresses that peek_byte reports as unreachable.
    std::set<uint32_t> unreachable;

    std::vector<int> vectors_read;
    std::vector<far_address> bytes_peeked;

    // Empty memory, every vector at 0000:0000, an empty log.
    void reset();
    // Stores bytes from a far address on, wrapping within its segment.
    void place(far_address start, const std::vector<uint8_t>& bytes);
    void make_unreachable(far_address address);
};

// The one machine that get_vector and peek_byte of the tests reach.
fake_machine& machine();

uint32_t linear_address(far_address address);
// The far address at offset k of a handler, wrapped within its segment.
far_address handler_byte(far_address handler, uint16_t k);
