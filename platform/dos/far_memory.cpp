// SPDX-License-Identifier: MIT
// Far memory on real-mode DOS: the block's end from PSP:0002, copies through
// FS (read) and ES (write, put back at once: the compiled code relies on
// ES = DS).  DS is the program's segment, which begins with the PSP.
#include "far_memory.h"

extern "C" char dos_far_start[];  // com.ld: the top of the stack

namespace {

uint16_t start_paragraphs() { return uint16_t(reinterpret_cast<uintptr_t>(dos_far_start) >> 4); }

uint16_t program_segment() {
    uint16_t segment;
    asm volatile("movw %%ds, %w0" : "=r"(segment));
    return segment;
}

// PSP:0002, read with an explicit DS: a C++ read through address 2 is one
// through a null-based pointer to the compiler.
uint16_t block_end() {
    uint16_t end;
    asm volatile("movw %%ds:2, %w0" : "=r"(end));
    return end;
}

uint16_t far_base() { return uint16_t(program_segment() + start_paragraphs()); }

}  // namespace

uint32_t dos::far_capacity() {
    uint32_t base = uint32_t(program_segment()) + start_paragraphs();
    uint32_t end = block_end();
    return end > base ? (end - base) * 16 : 0;
}

void dos::far_read(uint32_t at, void* into, uint16_t count) {
    uint32_t segment = uint16_t(far_base() + (at >> 4));
    uint32_t source = at & 15;
    uint32_t target = uint16_t(reinterpret_cast<uintptr_t>(into));
    uint32_t left = count;
    asm volatile(
        "movw %w3, %%fs\n\t"
        "rep movsb %%fs:(%%si), %%es:(%%di)"
        : "+S"(source), "+D"(target), "+c"(left)
        : "r"(segment)
        : "memory");
}

void dos::far_write(uint32_t at, const void* from, uint16_t count) {
    uint32_t segment = uint16_t(far_base() + (at >> 4));
    uint32_t source = uint16_t(reinterpret_cast<uintptr_t>(from));
    uint32_t target = at & 15;
    uint32_t left = count;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w3, %%es\n\t"
        "rep movsb (%%si), %%es:(%%di)\n\t"
        "popw %%es"
        : "+S"(source), "+D"(target), "+c"(left)
        : "r"(segment)
        : "memory");
}
