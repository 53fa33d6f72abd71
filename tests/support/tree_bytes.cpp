// SPDX-License-Identifier: MIT
// Tree-file bytes for tests, field by field (see tree_bytes.h).
#include "tree_bytes.h"

#include <stdio.h>
#include <string.h>

using namespace tree_layout;

std::string record_bytes(uint8_t status, const std::string& call, const std::string& bbs,
                         int32_t left, int32_t right) {
    std::string record(record_size, '\0');
    record[status_at] = char(status);
    record.replace(call_at, call.size(), call);
    record.replace(bbs_at, bbs.size(), bbs);
    put_link(record, left_at, left);
    put_link(record, right_at, right);
    return record;
}

std::string record_bytes(const std::string& call, const std::string& bbs, int32_t left,
                         int32_t right) {
    return record_bytes(0, call, bbs, left, right);
}

int32_t link_at(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | uint8_t(bytes[at + size_t(i)]);
    return int32_t(value);
}

void put_link(std::string& bytes, size_t at, int32_t link) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(uint32_t(link) >> (8 * i));
}

void set_left(std::string& bytes, size_t record_at, int32_t link) {
    put_link(bytes, record_at + left_at, link);
}

void set_right(std::string& bytes, size_t record_at, int32_t link) {
    put_link(bytes, record_at + right_at, link);
}

void set_field(std::string& bytes, size_t record_at, size_t field_at, const char* seven) {
    memcpy(&bytes[record_at + field_at], seven, field_size);
}

void append(std::string& bytes, const std::string& more) { bytes += more; }

std::string from_hex(const char* text) {
    std::string bytes;
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    for (const char* c = text; *c != 0; ++c) {
        if (*c == ' ') continue;
        bytes += char(nibble(c[0]) * 16 + nibble(c[1]));
        ++c;
    }
    return bytes;
}

std::string sample_tree() {
    return from_hex(
        "00 4B 49 4C 4F 00 00 00 48 55 42 31 00 00 00 17 00 00 00 2E 00 00 00"
        "00 45 43 48 4F 00 00 00 48 55 42 33 00 00 00 FF FF FF FF 45 00 00 00"
        "00 54 41 4E 47 4F 00 00 48 55 42 31 00 00 00 FF FF FF FF FF FF FF FF"
        "00 47 4F 4C 46 00 00 00 48 55 42 31 00 00 00 FF FF FF FF FF FF FF FF");
}

std::string chain(uint32_t records, bool rising) {
    std::string bytes;
    for (uint32_t i = 0; i < records; ++i) {
        uint32_t rank = rising ? i : records - 1 - i;
        char call[8];
        snprintf(call, sizeof call, "C%05u", rank);
        int32_t next = i + 1 < records ? int32_t((i + 1) * record_size) : no_link;
        bytes += record_bytes(call, "HUB", rising ? no_link : next, rising ? next : no_link);
    }
    return bytes;
}
