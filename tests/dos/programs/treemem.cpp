// SPDX-License-Identifier: MIT
// TREEMEM.COM: the converter's tree memory on DOS, far memory then XMS.
//
// TREEMEM FREE: prints the free extended memory in KiB ("FREE xxxx", hex;
// 0 without a driver).
//
// TREEMEM FILL WANTED END|FAIL|BREAK [HOG]: reserves WANTED bytes (hex) for the
// tree store, writes a pattern over the whole area in pieces of odd and
// even lengths, reads it back in other pieces, from odd and even offsets
// and across the end of far memory, and prints "GRANTED g FAR f FREE k"
// (k: free KiB while the area is held) and "OK" or "BAD AT offset".  Then
// the run ends as the converter's do: END at once (exit code 0), FAIL with
// the converter's failure code 2, BREAK through the INT 23h handler the
// layer installed, as DOS would on Ctrl-Break (exit code 1).  Every end
// must free the extended memory.  With HOG, every XMS handle the driver
// has is taken first (blocks of 1 KiB), so that the driver refuses the
// tree's block although memory is free: the area must then be far memory
// alone.  The hogged blocks are freed before the run ends.
#include <stdint.h>

#include "command_tail.h"
#include "far_memory.h"
#include "hex_words.h"
#include "layer.h"
#include "platform.h"
#include "xms.h"

namespace {

constexpr uint16_t piece_room = 5000;
uint8_t piece[piece_room];

// Piece lengths in turn: odd and even, a record's, and long ones.
constexpr uint16_t lengths[] = {23, 1, 4999, 2, 46, 3, 4096, 511, 24, 5000};
constexpr int length_count = sizeof lengths / sizeof lengths[0];

uint8_t pattern(uint32_t at) { return uint8_t(at * 7 + (at >> 8) * 13 + (at >> 16)); }

void say(const char* text) {
    uint32_t count = 0;
    while (text[count] != 0) ++count;
    platform::console_write(text, count);
}

void say_hex(uint32_t value, int digits) {
    char text[9];
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    }
    platform::console_write(text, uint32_t(digits));
}

uint16_t piece_at(uint32_t at, uint32_t end, int turn) {
    uint32_t length = lengths[turn % length_count];
    return uint16_t(end - at < length ? end - at : length);
}

void fill(uint32_t granted) {
    int turn = 0;
    for (uint32_t at = 0; at < granted; ++turn) {
        uint16_t count = piece_at(at, granted, turn);
        for (uint16_t i = 0; i < count; ++i) piece[i] = pattern(at + i);
        platform::tree_memory_write(at, piece, count);
        at += count;
    }
}

// The first offset of [from, to) that does not read back; to when all do.
uint32_t check_span(uint32_t from, uint32_t to, int first_turn) {
    int turn = first_turn;
    for (uint32_t at = from; at < to; ++turn) {
        uint16_t count = piece_at(at, to, turn);
        platform::tree_memory_read(at, piece, count);
        for (uint16_t i = 0; i < count; ++i) {
            if (piece[i] != pattern(at + i)) return at + i;
        }
        at += count;
    }
    return to;
}

// Reads the whole area from offset 1 (so that the pieces fall elsewhere
// than the writes), then short spans around the end of far memory.
uint32_t check(uint32_t granted, uint32_t far_end) {
    if (granted == 0) return 0;
    uint32_t bad = check_span(0, 1, 0);
    if (bad != 1) return bad;
    bad = check_span(1, granted, 3);
    if (bad != granted) return bad;
    uint32_t first = far_end > 3 ? far_end - 3 : 0;
    for (uint32_t from = first; from < far_end + 3 && from < granted; ++from) {
        for (uint32_t count = 1; count <= 25 && from + count <= granted; ++count) {
            bad = check_span(from, from + count, 1);
            if (bad != from + count) return bad;
        }
    }
    return granted;
}

// Every handle the driver has, held in blocks of 1 KiB.
constexpr int most_hogged = 256;
uint16_t hogged[most_hogged];
int hogged_count = 0;

void hog_handles() {
    while (hogged_count < most_hogged && dos::xms_allocate(1, &hogged[hogged_count])) {
        ++hogged_count;
    }
}

void free_hogged() {
    while (hogged_count > 0) dos::xms_free(hogged[--hogged_count]);
}

int fill_and_check(const char* wanted_word, const char* end, bool hog) {
    uint32_t wanted;
    if (!hex_value(wanted_word, &wanted)) return 3;
    uint32_t far_end = dos::far_capacity() & ~uint32_t(1);
    if (hog) hog_handles();
    uint32_t granted = platform::tree_memory_reserve(wanted);
    free_hogged();
    if (far_end > granted) far_end = granted;
    say("GRANTED ");
    say_hex(granted, 8);
    say(" FAR ");
    say_hex(far_end, 8);
    say(" FREE ");
    say_hex(dos::xms_total_free_kib(), 4);
    say("\r\n");
    fill(granted);
    uint32_t bad = check(granted, far_end);
    if (bad == granted) {
        say("OK\r\n");
    } else {
        say("BAD AT ");
        say_hex(bad, 8);
        say("\r\n");
    }
    if (end[0] == 'F') platform::exit_process(2);
    if (end[0] == 'B') asm volatile("int $0x23");
    return 0;
}

}  // namespace

int main() {
    dos_layer::catch_break();
    const char* words[5];
    int count = command_words(words, 5);
    int code = 3;
    if (count == 1 && words[0][0] == 'F' && words[0][1] == 'R') {
        say("FREE ");
        say_hex(dos::xms_total_free_kib(), 4);
        say("\r\n");
        code = 0;
    } else if (count == 3 || (count == 4 && words[3][0] == 'H')) {
        code = fill_and_check(words[1], words[2], count == 4);
    }
    platform::exit_process(code);
}
