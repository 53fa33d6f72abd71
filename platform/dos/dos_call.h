// SPDX-License-Identifier: MIT
// The registers of one INT 21h call, and the call itself (dos_int21.S).
// Every other part of the DOS layer prepares registers here and calls DOS
// through dos_int21; nothing else in the programs issues INT 21h.
#pragma once

#include <stdint.h>

struct dos_registers {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
    uint16_t si;
    uint16_t di;
    uint16_t es;     // out only: ES as DOS returned it
    uint16_t flags;  // out only
};

extern "C" void dos_int21(dos_registers* registers);

// A near pointer of the program's one segment, as DOS takes it in DS:DX.
inline uint16_t dos_offset(const void* pointer) {
    return uint16_t(reinterpret_cast<uintptr_t>(pointer));
}

// Calls DOS.  True unless DOS reported an error by the carry flag; the
// error code is then in ax.
inline bool dos_call(dos_registers& registers) {
    dos_int21(&registers);
    return (registers.flags & 1) == 0;
}
