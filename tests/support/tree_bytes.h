// SPDX-License-Identifier: MIT
// Tree-file bytes for tests, written field by field and apart from the
// encoder under test, so that expected bytes never come from the code they
// check: status, callsign and BBS zero-filled, links little-endian.
#pragma once

#include <stdint.h>

#include <string>

namespace tree_layout {
constexpr size_t record_size = 23;
constexpr size_t status_at = 0;
constexpr size_t call_at = 1;
constexpr size_t bbs_at = 8;
constexpr size_t field_size = 7;
constexpr size_t left_at = 15;
constexpr size_t right_at = 19;
constexpr int32_t no_link = -1;
}  // namespace tree_layout

// One record.  call and bbs are written as given, the rest of each 7-byte
// field zero.
std::string record_bytes(uint8_t status, const std::string& call, const std::string& bbs,
                         int32_t left = tree_layout::no_link, int32_t right = tree_layout::no_link);
std::string record_bytes(const std::string& call, const std::string& bbs,
                         int32_t left = tree_layout::no_link, int32_t right = tree_layout::no_link);

// A link read from, or written into, the 4 bytes at `at`.
int32_t link_at(const std::string& bytes, size_t at);
void put_link(std::string& bytes, size_t at, int32_t link);

// Changes to an existing file of records (record_at: the record's offset).
void set_left(std::string& bytes, size_t record_at, int32_t link);
void set_right(std::string& bytes, size_t record_at, int32_t link);
void set_field(std::string& bytes, size_t record_at, size_t field_at, const char* seven);
void append(std::string& bytes, const std::string& more);

// Bytes from hexadecimal text; blanks between the pairs are skipped.
std::string from_hex(const char* text);

// The sample tree of docs/format.md: the 92 bytes (KILO, ECHO, TANGO, GOLF)
// that the sample list's six entries give, byte for byte as drawn there.
std::string sample_tree();

// Records C00000, C00001, ... each linked from the one before by its right
// (rising) or left (falling) link: a chain.
std::string chain(uint32_t records, bool rising);
