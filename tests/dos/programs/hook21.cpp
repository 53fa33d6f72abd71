// SPDX-License-Identifier: MIT
// HOOK21.COM: a resident test hook on INT 21h for the programs run on later
// batch lines (headless DOSBox delivers no Ctrl-C and keeps no raw mode).
//
//   HOOK21 ARM action function call   (hexadecimal function and call)
//     sets the plan, and goes resident with its handler the first time:
//     action B raises INT 23h before the call-th INT 21h call of that
//     function, as DOS does at a break with BREAK ON; action G hands every
//     call of the function (FF: of every function) back with the direction
//     flag set and garbage in the upper half of ESP; any other action only
//     counts.  The counts start again at 0.
//   HOOK21 REPORT
//     prints, as hexadecimal words: the calls of the function seen, how
//     often the action was taken (counting only: the high word of the calls
//     seen), the writes to handle 1 in raw mode and in
//     cooked mode, the 4401h calls, and the console's raw bit now.
// Exit code 1 on bad arguments, or REPORT without a resident copy.
#include <stdint.h>

#include "command_tail.h"
#include "dos_call.h"
#include "hex_words.h"

extern "C" char __bss_end[];
extern "C" void hook21_handler();
extern "C" uint8_t hook21_state[20];

namespace {

constexpr int plan_start = 4;  // the fields after the previous vector
constexpr int state_size = 20;

uint16_t own_segment() {
    uint16_t segment;
    asm volatile("movw %%cs, %0" : "=r"(segment));
    return segment;
}

uint8_t peek(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%w2), %b0"
                 : "=q"(value)
                 : "r"(segment), "b"(offset));
    return value;
}

void poke(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %b2, %%fs:(%w1)"
                 :
                 : "r"(segment), "b"(offset), "q"(value)
                 : "memory");
}

uint16_t state_offset(int field) {
    return uint16_t(reinterpret_cast<uintptr_t>(hook21_state) + field);
}

// The segment of the resident copy, or 0.
uint16_t resident_segment() {
    dos_registers registers = {};
    registers.ax = 0xFB00;
    dos_call(registers);
    return registers.ax == 0x4B48 ? registers.dx : 0;
}

void write_text(const char* text, uint16_t count) {
    dos_registers registers = {};
    registers.ax = 0x4000;
    registers.bx = 1;
    registers.cx = count;
    registers.dx = dos_offset(text);
    dos_call(registers);
}

[[noreturn]] void go_resident() {
    dos_registers registers = {};
    registers.ax = 0x3521;
    dos_call(registers);
    hook21_state[0] = uint8_t(registers.bx);
    hook21_state[1] = uint8_t(registers.bx >> 8);
    hook21_state[2] = uint8_t(registers.es);
    hook21_state[3] = uint8_t(registers.es >> 8);
    registers = {};
    registers.ax = 0x2521;
    registers.dx = dos_offset(reinterpret_cast<const void*>(hook21_handler));
    dos_call(registers);
    registers = {};
    registers.ax = 0x3100;
    registers.dx = uint16_t((reinterpret_cast<uintptr_t>(__bss_end) + 15) / 16);
    dos_call(registers);
    for (;;) {}
}

int arm(const char* const* words) {
    uint32_t function, call;
    if (!hex_value(words[1], &function) || function > 0xFF || !hex_value(words[2], &call) ||
        call > 0xFFFF) {
        return 1;
    }
    uint8_t plan[state_size] = {};
    plan[4] = uint8_t(words[0][0]);
    plan[5] = uint8_t(function);
    plan[6] = uint8_t(call);
    plan[7] = uint8_t(call >> 8);
    uint16_t resident = resident_segment();
    uint16_t segment = resident != 0 ? resident : own_segment();
    for (int i = plan_start; i < state_size; ++i) poke(segment, state_offset(i), plan[i]);
    if (resident == 0) go_resident();
    return 0;
}

int report() {
    uint16_t segment = resident_segment();
    if (segment == 0) return 1;
    static const int fields[] = {8, 10, 14, 16, 18, 12};
    char text[6 * 5 + 2];
    int used = 0;
    for (int field : fields) {
        uint16_t value = uint16_t(peek(segment, state_offset(field)) |
                                  (field == 12 ? 0 : peek(segment, state_offset(field + 1)) << 8));
        for (int shift = 12; shift >= 0; shift -= 4)
            text[used++] = "0123456789ABCDEF"[(value >> shift) & 15];
        text[used++] = ' ';
    }
    text[used - 1] = '\r';
    text[used++] = '\n';
    write_text(text, uint16_t(used));
    return 0;
}

}  // namespace

int main() {
    const char* words[8];
    int count = command_words(words, 8);
    if (count == 4 && words[0][0] == 'A') return arm(words + 1);
    if (count == 1 && words[0][0] == 'R') return report();
    return 1;
}
