// SPDX-License-Identifier: MIT
// drvprobe's two platform operations on real-mode DOS: the vector through
// INT 21h 35h, and a byte of memory read through FS (the compiled code never
// uses FS, and ES must keep the program's own segment).
#include "memory.h"

#include "dos_call.h"

far_address get_vector(uint8_t vector) {
    static dos_registers registers;
    registers.ax = uint16_t(0x3500 | vector);
    dos_call(registers);
    return far_address{registers.es, registers.bx};
}

bool peek_byte(far_address address, uint8_t* value) {
    uint8_t byte;
    asm volatile(
        "movw %w1, %%fs\n\t"
        "movb %%fs:(%w2), %b0"
        : "=q"(byte)
        : "r"(address.segment), "b"(address.offset));
    *value = byte;
    return true;
}
