// SPDX-License-Identifier: MIT
// Bytes of veltrim's journal of a tree's writes (KORVALD.HCJ) for tests,
// written field by field apart from the encoder under test: a head of 32
// bytes ("KVJ2", the tree's synced length, its root's key case-folded in 7
// bytes and a zero, the marker where the run's appends began, the body's
// length, a CRC-32 of the head's first 24 bytes and the body, 4 zeros),
// then one entry per change (a record's place, its key, the first byte
// changed and how many, the old bytes, the new bytes).  Integers
// little-endian.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct journal_change {
    uint32_t place;         // the record's offset
    std::string key;        // its call, case-folded as the journal holds it
    uint8_t first;          // the record's first byte changed: 1, 8, 15 or 19
    std::string old_bytes;  // the field's bytes before, then after
    std::string new_bytes;
};

// A committed journal: the head over the changes' entries.
std::string journal_bytes(uint32_t synced_length, const std::string& root_key, uint32_t marker,
                          const std::vector<journal_change>& changes = {});

// A 7-byte text field: the text, zeros behind it.
std::string field_of(const std::string& text);

// CRC-32 (the one of zip), continued from crc.
uint32_t crc32_of(const std::string& bytes, uint32_t crc = 0);
