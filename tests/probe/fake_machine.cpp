// SPDX-License-Identifier: MIT
// The recording fake behind get_vector and peek_byte for the unit tests.
#include "fake_machine.h"

#include <ios>

bool operator==(const far_address& left, const far_address& right) {
    return left.segment == right.segment && left.offset == right.offset;
}

std::ostream& operator<<(std::ostream& out, const far_address& address) {
    const std::ios_base::fmtflags flags = out.flags();
    out << std::hex << std::uppercase << address.segment << ':' << address.offset;
    out.flags(flags);
    return out;
}

uint32_t linear_address(far_address address) { return address.segment * 16u + address.offset; }

far_address handler_byte(far_address handler, uint16_t k) {
    return far_address{handler.segment, static_cast<uint16_t>(handler.offset + k)};
}

void fake_machine::reset() {
    for (far_address& vector : vectors) {
        vector = far_address{0, 0};
    }
    memory.assign(0x110000, 0);
    unreachable.clear();
    vectors_read.clear();
    bytes_peeked.clear();
}

void fake_machine::place(far_address start, const std::vector<uint8_t>& bytes) {
    for (size_t k = 0; k < bytes.size(); ++k) {
        memory[linear_address(handler_byte(start, static_cast<uint16_t>(k)))] = bytes[k];
    }
}

void fake_machine::make_unreachable(far_address address) {
    unreachable.insert(linear_address(address));
}

fake_machine& machine() {
    static fake_machine the_machine;
    return the_machine;
}

far_address get_vector(uint8_t vector) {
    machine().vectors_read.push_back(vector);
    return machine().vectors[vector];
}

// An unreachable byte still hands back what memory holds there, so a probe
// that ignored the answer would be caught matching on it.
bool peek_byte(far_address address, uint8_t* value) {
    fake_machine& m = machine();
    m.bytes_peeked.push_back(address);
    const uint32_t linear = linear_address(address);
    *value = m.memory[linear];
    return m.unreachable.count(linear) == 0;
}
