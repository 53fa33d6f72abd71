// SPDX-License-Identifier: MIT
// Journal bytes for tests, field by field (see journal_bytes.h).
#include "journal_bytes.h"

namespace {

// Builds a journal as a 32-byte head followed by its changes, with numbers stored low byte first.
// The body is made first because the head carries its size and checksum.
void put32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += char(value >> (8 * i));
}

}  // namespace

// Undoing the final inversion of the crc passed in lets a checksum continue over several pieces.
uint32_t crc32_of(const std::string& bytes, uint32_t crc) {
    crc = ~crc;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

std::string field_of(const std::string& text) {
    std::string field = text.substr(0, 7);
    field.resize(7, '\0');
    return field;
}

std::string journal_bytes(uint32_t synced_length, const std::string& root_key, uint32_t marker,
                          const std::vector<journal_change>& changes) {
    std::string body;
    for (const journal_change& c : changes) {
        put32(body, c.place);
        body += field_of(c.key);
        body += char(c.first);
        body += char(c.old_bytes.size());
        body += c.old_bytes + c.new_bytes;
    }
    std::string head = "KVJ2";
    put32(head, synced_length);
    head += field_of(root_key) + '\0';
    put32(head, marker);
    put32(head, uint32_t(body.size()));
    // The checksum covers the body, then the 24 head bytes so far; it leaves out itself and the
    // four zeros after it.
    put32(head, crc32_of(head, crc32_of(body)));
    head += std::string(4, '\0');
    return head + body;
}
