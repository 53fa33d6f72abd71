// SPDX-License-Identifier: MIT
// CRC-32 by a table of 256 entries, made once.
#include "crc32.h"

namespace {

struct crc_table {
    uint32_t entry[256];
    crc_table() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // Bits leave at the low end, which is why the polynomial is in its reflected form.
            for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[n] = c;
        }
    }
};

}  // namespace

uint32_t crc32_of(const uint8_t* bytes, size_t count, uint32_t crc) {
    static const crc_table table;
    // Undoes the inversion of the return below, so a CRC handed back in carries on over the next
    // bytes.
    crc = ~crc;
    for (size_t i = 0; i < count; ++i) crc = table.entry[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
