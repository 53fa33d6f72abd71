// SPDX-License-Identifier: MIT
// STUFFKEY.COM KEY...: empties the BIOS keyboard buffer, then places keys in
// it (INT 16h 05h) as if they had been typed, for the program run on the
// next batch line.  Each KEY is four hexadecimal digits: the scan code, then
// the character (0000-FFFF; 0048 is the cursor-up key's extended code when
// the character is 00, i.e. 4800).  Exit code 1 on a bad word or a full
// buffer.
#include <stdint.h>

#include "command_tail.h"
#include "hex_words.h"

namespace {

bool key_waiting() {
    bool none;
    uint16_t ax = 0x0100;
    asm volatile("int $0x16" : "=@ccz"(none), "+a"(ax) : : "cc");
    return !none;
}

void take_key() {
    uint16_t ax = 0x0000;
    asm volatile("int $0x16" : "+a"(ax) : : "cc");
}

bool stuff_key(uint16_t scan_and_character) {
    uint16_t ax = 0x0500;
    asm volatile("int $0x16" : "+a"(ax) : "c"(scan_and_character) : "cc");
    return (ax & 0xFF) == 0;
}

}  // namespace

int main() {
    const char* words[64];
    int count = command_words(words, 64);
    while (key_waiting()) take_key();
    for (int i = 0; i < count; ++i) {
        uint32_t key;
        if (!hex_value(words[i], &key) || key > 0xFFFF) return 1;
        if (!stuff_key(uint16_t(key))) return 1;
    }
    return 0;
}
