// SPDX-License-Identifier: MIT
// Fuzz target: drvprobe's argument rule and signature test over arbitrary
// arguments and memory.  The exit code, whether the vector is read, and the
// exact order of the bytes peeked must be those an independent reading of
// the rules gives.  Kind 0's bytes at offsets 3 and 4 (and 5 and 6) are
// read as pairs by the rules; reading them one at a time and stopping at the
// first that differs is accepted too, since peek_byte only reads.
//
// Input: byte 0 gives the number of arguments (0-3), then the arguments,
// each ended by a zero byte, then the handler's far address (segment and
// offset, low byte first), then the handler's bytes from its entry on
// (wrapping within its segment); every other byte of memory is 0.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "drvprobe.h"
#include "memory.h"

namespace {

std::vector<uint8_t> handler_bytes;
far_address handler;
int vectors_read;
int vector_asked;
std::vector<uint16_t> offsets_peeked;  // offsets from the handler's entry

bool white(uint8_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// The argument as a number by the rule, or false; magnitudes are capped
// far above any range.
bool number_of(const std::string& text, long long* value) {
    size_t at = 0;
    while (at < text.size() && white(uint8_t(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
    long long magnitude = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (magnitude < 1000000000) magnitude = magnitude * 10 + (text[at] - '0');
        ++at;
    }
    *value = negative ? -magnitude : magnitude;
    return true;
}

uint8_t byte_at(uint16_t k) { return k < handler_bytes.size() ? handler_bytes[k] : 0; }

}  // namespace

far_address get_vector(uint8_t vector) {
    ++vectors_read;
    vector_asked = vector;
    return handler;
}

bool peek_byte(far_address address, uint8_t* value) {
    if (address.segment != handler.segment) abort();
    uint16_t k = uint16_t(address.offset - handler.offset);
    offsets_peeked.push_back(k);
    *value = byte_at(k);
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t at = 1;
    std::vector<std::string> args;
    for (int i = 0; i < data[0] % 4; ++i) {
        std::string arg;
        while (at < size && data[at] != 0) arg += char(data[at++]);
        ++at;
        args.push_back(arg);
    }
    uint8_t address[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && at < size; ++i) address[i] = data[at++];
    handler =
        far_address{uint16_t(address[0] | address[1] << 8), uint16_t(address[2] | address[3] << 8)};
    handler_bytes.assign(data + (at < size ? at : size), data + size);
    vectors_read = 0;
    offsets_peeked.clear();

    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    int code = drvprobe_main(int(argv.size()), argv.data());

    long long kind = -1, vector = -1;
    bool arguments_good = args.size() == 2 && number_of(args[0], &kind) &&
                          number_of(args[1], &vector) && kind >= 0 && kind <= 1 && vector >= 0 &&
                          vector <= 255;
    if (!arguments_good) {
        if (code != 1 || vectors_read != 0 || !offsets_peeked.empty()) abort();
        return 0;
    }
    if (vectors_read != 1 || vector_asked != vector) abort();
    std::vector<uint16_t> wanted;
    std::vector<uint16_t> also_accepted;  // kind 0 read one byte at a time
    bool match = true;
    if (kind == 0) {
        // Offsets 3 and 4 are read and compared together, then 5 and 6.
        const char* text = "ZQWX";
        wanted = {3, 4};
        match = byte_at(3) == 'Z' && byte_at(4) == 'Q';
        if (match) {
            wanted.push_back(5);
            wanted.push_back(6);
            match = byte_at(5) == 'W' && byte_at(6) == 'X';
        }
        for (uint16_t k = 3; k <= 6; ++k) {
            also_accepted.push_back(k);
            if (byte_at(k) != uint8_t(text[k - 3])) break;
        }
    } else {
        const uint8_t code_bytes[] = {0x53, 0x1E, 0xBB, 0, 0, 0x8E, 0xDB, 0x84, 0xE4, 0x74, 0x20};
        for (uint16_t k = 0; k <= 10 && match; ++k) {
            if (k == 3 || k == 4) continue;
            wanted.push_back(k);
            match = byte_at(k) == code_bytes[k];
        }
        also_accepted = wanted;
    }
    if (offsets_peeked != wanted && offsets_peeked != also_accepted) abort();
    if (code != (match ? 0 : 1)) abort();
    return 0;
}
