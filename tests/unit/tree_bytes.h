// Building tree-file bytes for tests, field by field and apart from the
// encoder under test: status, call and bbs zero-filled, links little-endian.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>

inline std::string record_bytes(uint8_t status, const char* call, const char* bbs, int32_t left,
                                int32_t right) {
    std::string record(23, '\0');
    record[0] = char(status);
    record.replace(1, strlen(call), call);
    record.replace(8, strlen(bbs), bbs);
    for (int i = 0; i < 4; ++i) {
        record[size_t(15 + i)] = char(uint32_t(left) >> (8 * i));
        record[size_t(19 + i)] = char(uint32_t(right) >> (8 * i));
    }
    return record;
}

inline std::string record_bytes(const char* call, const char* bbs, int32_t left = -1,
                                int32_t right = -1) {
    return record_bytes(0, call, bbs, left, right);
}

// Bytes from hexadecimal text; blanks between the pairs are skipped.
inline std::string from_hex(const char* text) {
    std::string bytes;
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    for (const char* c = text; *c != 0; ++c) {
        if (*c == ' ') continue;
        bytes += char(nibble(c[0]) * 16 + nibble(c[1]));
        ++c;
    }
    return bytes;
}

// The 92-byte tree of the worked example (KILO, ECHO, TANGO, GOLF), byte for
// byte as the format's documentation gives it.
inline std::string worked_example_tree() {
    return from_hex(
        "00 4B 49 4C 4F 00 00 00 48 55 42 31 00 00 00 17 00 00 00 2E 00 00 00"
        "00 45 43 48 4F 00 00 00 48 55 42 33 00 00 00 FF FF FF FF 45 00 00 00"
        "00 54 41 4E 47 4F 00 00 48 55 42 31 00 00 00 FF FF FF FF FF FF FF FF"
        "00 47 4F 4C 46 00 00 00 48 55 42 31 00 00 00 FF FF FF FF FF FF FF FF");
}
