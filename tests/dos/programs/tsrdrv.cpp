// SPDX-License-Identifier: MIT
// TSRDRV.COM VECTOR OFFSET BYTES [VECTOR OFFSET BYTES ...]: a resident test
// driver.  For each triple (all hexadecimal) it lays the handler BYTES down at
// OFFSET of a segment of its own, wrapping within that segment as real-mode
// code does, points the interrupt VECTOR at it, and then stays resident
// (INT 21h 31h) so that programs on later batch lines see vector and bytes.
// Around every handler the memory is zeroed, and so is the place a probe
// would read if it wrongly carried an offset past FFFF into the segment.
// The handlers are never called.  Exit code 1 on bad arguments.
#include <stdint.h>

#include "command_tail.h"
#include "dos_call.h"
#include "far_bytes.h"
#include "hex_words.h"

extern "C" char __bss_end[];

namespace {

constexpr uint16_t handler_spacing = 0x20;  // paragraphs between handler segments
constexpr uint16_t cleared_bytes = 48;      // zeroed from each handler's entry
constexpr uint16_t segment_paragraphs = 0x1000;

uint16_t own_segment() {
    uint16_t segment;
    asm volatile("movw %%cs, %0" : "=r"(segment));
    return segment;
}

// Writes the vector straight into the table at 0000:0000, with interrupts off.
void set_vector(uint8_t vector, uint16_t segment, uint16_t offset) {
    uint16_t at = uint16_t(vector * 4);
    asm volatile(
        "cli\n\t"
        "pushw %%ds\n\t"
        "xorw %%dx, %%dx\n\t"
        "movw %%dx, %%ds\n\t"
        "movw %w1, (%w0)\n\t"
        "movw %w2, 2(%w0)\n\t"
        "popw %%ds\n\t"
        "sti"
        :
        : "b"(at), "r"(offset), "r"(segment)
        : "dx", "memory");
}

bool byte_value(const char* two_digits, uint8_t* value) {
    char digits[3] = {two_digits[0], two_digits[1], 0};
    uint32_t number;
    if (digits[1] == 0 || !hex_value(digits, &number)) return false;
    *value = uint8_t(number);
    return true;
}

}  // namespace

int main() {
    const char* words[64];
    int count = command_words(words, 64);
    if (count == 0 || count % 3 != 0) return 1;

    const uint16_t psp = own_segment();
    const uint16_t image_paragraphs = uint16_t((reinterpret_cast<uintptr_t>(__bss_end) + 15) / 16);
    uint32_t keep = image_paragraphs;
    for (int i = 0; i < count / 3; ++i) {
        uint32_t vector, offset;
        const char* bytes = words[3 * i + 2];
        if (!hex_value(words[3 * i], &vector) || vector > 0xFF) return 1;
        if (!hex_value(words[3 * i + 1], &offset) || offset > 0xFFFF) return 1;
        uint16_t relative = uint16_t(image_paragraphs + i * handler_spacing);
        uint16_t segment = uint16_t(psp + relative);
        for (uint16_t k = 0; k < cleared_bytes; ++k) poke(segment, uint16_t(offset + k), 0);
        uint32_t end = offset + cleared_bytes;
        if (end > 0x10000) {
            // Where a carry into the segment would lead.
            for (uint16_t k = 0; k < cleared_bytes; ++k) {
                poke(uint16_t(segment + segment_paragraphs), k, 0);
            }
            end = 0x10000 + cleared_bytes;
        }
        for (uint16_t k = 0; bytes[2 * k] != 0; ++k) {
            uint8_t value;
            if (!byte_value(bytes + 2 * k, &value)) return 1;
            poke(segment, uint16_t(offset + k), value);
        }
        set_vector(uint8_t(vector), segment, uint16_t(offset));
        uint32_t needed = relative + (end + 15) / 16;
        if (needed > keep) keep = needed;
    }
    dos_registers registers = {};
    registers.ax = 0x3100;
    registers.dx = uint16_t(keep);
    dos_call(registers);
    return 1;
}
