// SPDX-License-Identifier: MIT
// MEMHOLE.COM KIB: leaves exactly one free memory block of KIB KiB (decimal)
// for the program on the next batch line, which DOS loads into it (after
// its environment block).  It shrinks its own block, takes every free block
// that is left as filler, marked and filled with a pattern, and stays
// resident (INT 21h 31h) with only its image, which frees the hole between
// itself and the filler.
//
// MEMHOLE.COM =PARAGRAPHS: the same, but the next program's own block is
// exactly PARAGRAPHS paragraphs: two holes are left, a small one first for
// the program's environment block (which DOS places first fit) and then
// one of PARAGRAPHS, which DOS gives the program as the largest, with a
// paragraph of filler between them.  The small hole is the size of
// MEMHOLE's own environment and a few paragraphs more, as the next
// program's copy of the same environment with its own name needs.
//
// MEMHOLE.COM (no argument): checks that the chain of memory blocks is
// intact and that no byte of any filler changed, then frees the fillers
// and the resident MEMHOLE with its environment.  Exit code 0 when all was
// intact; 1 otherwise, or on a bad argument or a hole that does not fit.
//
// DOSBox's loader itself writes 8 bytes below PSP:0000 + 64 KiB of every
// .COM (a 0 word and the frame that enters it), also outside a smaller
// block; the check leaves out the 80 bytes there for its own PSP, which lie
// there for the program before it too, whose PSP was at most two
// paragraphs away (only the environment blocks before them differ).
#include <stdint.h>

#include "command_tail.h"
#include "dos_call.h"
#include "dos_exit.h"
#include "far_bytes.h"

extern "C" char __bss_end[];

namespace {

constexpr uint8_t fill_byte = 0xA5;
constexpr char magic[] = "MEMHOLE FILLER";  // the first bytes of a filler
constexpr uint16_t magic_length = sizeof magic;
constexpr int max_blocks = 1000;

uint8_t own_stack[1024] __attribute__((aligned(4)));

// INT 21h 49h: the glove box cannot load ES.
void free_block(uint16_t segment) {
    uint16_t ax = 0x4900;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w1, %%es\n\t"
        "int $0x21\n\t"
        "popw %%es"
        : "+a"(ax)
        : "b"(segment)
        : "cc", "memory");
}

// The largest free block in paragraphs (INT 21h 48h asked for FFFFh).
uint16_t largest_free() {
    dos_registers registers = {};
    registers.ax = 0x4800;
    registers.bx = 0xFFFF;
    return dos_call(registers) ? 0 : registers.bx;
}

bool allocate(uint16_t paragraphs, uint16_t* segment) {
    dos_registers registers = {};
    registers.ax = 0x4800;
    registers.bx = paragraphs;
    if (!dos_call(registers)) return false;
    *segment = registers.ax;
    return true;
}

// The byte at index of a filler: the magic, then the pattern.
uint8_t filler_byte(uint32_t index) {
    return index < magic_length ? uint8_t(magic[index]) : fill_byte;
}

void fill(uint16_t segment, uint16_t paragraphs) {
    for (uint16_t p = 0; p < paragraphs; ++p) {
        for (uint16_t k = 0; k < 16; ++k) {
            poke(uint16_t(segment + p), k, filler_byte(uint32_t(p) * 16 + k));
        }
    }
}

bool is_filler(uint16_t segment, uint16_t paragraphs) {
    if (uint32_t(paragraphs) * 16 < magic_length) return false;
    for (uint16_t k = 0; k < magic_length; ++k) {
        if (peek(segment, k) != uint8_t(magic[k])) return false;
    }
    return true;
}

uint16_t own_segment() {
    uint16_t segment;
    asm volatile("movw %%cs, %0" : "=r"(segment));
    return segment;
}

bool written_by_loader(uint16_t paragraph) {
    uint16_t first = uint16_t(own_segment() + 0x1000 - 3);
    return paragraph >= first && paragraph < first + 5;
}

bool filler_intact(uint16_t segment, uint16_t paragraphs) {
    for (uint16_t p = 0; p < paragraphs; ++p) {
        if (written_by_loader(uint16_t(segment + p))) continue;
        for (uint16_t k = 0; k < 16; ++k) {
            if (peek(uint16_t(segment + p), k) != filler_byte(uint32_t(p) * 16 + k)) return false;
        }
    }
    return true;
}

uint16_t first_block() {
    dos_registers registers = {};
    registers.ax = 0x5200;
    dos_call(registers);
    return peek_word(registers.es, uint16_t(registers.bx - 2));
}

// Walks the chain of memory control blocks; with release, frees every
// filler, its owner and the owner's environment.  False when the chain is
// broken, a filler changed, or no filler was found.
bool walk(bool release) {
    uint16_t block = first_block();
    uint16_t last_owner = 0;
    int fillers = 0;
    for (int count = 0; count < max_blocks; ++count) {
        uint8_t kind = peek(block, 0);
        if (kind != 'M' && kind != 'Z') return false;
        uint16_t owner = peek_word(block, 1);
        uint16_t paragraphs = peek_word(block, 3);
        uint16_t data = uint16_t(block + 1);
        if (owner != 0 && is_filler(data, paragraphs)) {
            if (!release && !filler_intact(data, paragraphs)) return false;
            ++fillers;
            if (release) {
                poke(data, 0, 0);
                free_block(data);
                if (owner != last_owner) {
                    free_block(peek_word(owner, 0x2C));
                    free_block(owner);
                    last_owner = owner;
                }
            }
        }
        if (kind == 'Z') return fillers > 0;
        block = uint16_t(data + paragraphs);
    }
    return false;
}

bool decimal_value(const char* word, uint32_t* value) {
    uint32_t result = 0;
    if (*word == 0) return false;
    for (; *word != 0; ++word) {
        if (*word < '0' || *word > '9' || result > 100000) return false;
        result = result * 10 + uint32_t(*word - '0');
    }
    *value = result;
    return true;
}

// The paragraphs of the program's own environment block (its MCB's size).
uint16_t environment_paragraphs() {
    uint16_t environment = peek_word(own_segment(), 0x2C);
    return peek_word(uint16_t(environment - 1), 3);
}

// Ends by staying resident with its image alone.
[[noreturn]] void stay_resident(uint16_t image) {
    dos_registers registers = {};
    registers.ax = 0x3100;
    registers.dx = image;
    dos_call(registers);
    dos_exit(1);
}

void fill_every_free_block() {
    for (int blocks = 0; blocks < max_blocks; ++blocks) {
        uint16_t paragraphs = largest_free();
        uint16_t segment;
        if (paragraphs == 0 || !allocate(paragraphs, &segment)) break;
        fill(segment, paragraphs);
    }
}

// Holes of the program's environment and its own block of exactly
// `program` paragraphs, in that order with the filler between them, and
// every other free block filled.  The three are carved from one region
// once everything else is filled, so that first fit cannot put the
// filler's paragraph in a fragment elsewhere (which would join the holes).
[[noreturn]] void leave_exact_block(uint16_t image, uint16_t program) {
    dos_registers registers = {};
    registers.ax = 0x4A00;  // ES is the program's own segment
    registers.bx = image;
    if (!dos_call(registers)) dos_exit(1);
    const uint16_t environment = uint16_t(environment_paragraphs() + 4);
    uint16_t region, environment_hole, separator, program_hole;
    if (!allocate(uint16_t(environment + 1 + 1 + 1 + program), &region)) dos_exit(1);
    fill_every_free_block();
    free_block(region);
    if (!allocate(environment, &environment_hole) || !allocate(1, &separator) ||
        !allocate(program, &program_hole)) {
        dos_exit(1);
    }
    fill(separator, 1);
    free_block(environment_hole);
    free_block(program_hole);
    stay_resident(image);
}

}  // namespace

// Runs on own_stack: the top of the block, where the start-up put the stack,
// is given up here.  A hole of 0 KiB with exact set leaves exact paragraphs.
extern "C" [[noreturn]] __attribute__((used)) void leave_hole(uint32_t hole, uint32_t exact) {
    const uint16_t image = uint16_t((reinterpret_cast<uintptr_t>(__bss_end) + 15) / 16);
    if (exact != 0) leave_exact_block(image, uint16_t(exact));
    dos_registers registers = {};
    registers.ax = 0x4A00;  // ES is the program's own segment
    registers.bx = uint16_t(image + 1 + hole);
    if (!dos_call(registers)) dos_exit(1);
    fill_every_free_block();
    stay_resident(image);
}

int main() {
    const char* words[4];
    int count = command_words(words, 4);
    if (count == 0) {
        if (!walk(false)) return 1;
        walk(true);
        return 0;
    }
    uint32_t kib = 0;
    uint32_t exact = 0;
    if (count != 1) return 1;
    if (words[0][0] == '=') {
        if (!decimal_value(words[0] + 1, &exact) || exact == 0 || exact > 600 * 64) return 1;
    } else if (!decimal_value(words[0], &kib) || kib == 0 || kib > 600) {
        return 1;
    }
    asm volatile(
        "movl %0, %%esp\n\t"
        "calll leave_hole"
        :
        : "r"(own_stack + sizeof own_stack), "a"(kib * 64), "d"(exact)
        : "memory");
    __builtin_unreachable();
}
