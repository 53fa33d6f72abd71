// SPDX-License-Identifier: MIT
// The 23-byte record of the home-call tree file and the order of its keys.
//
// The file is a plain sequence of these records, with no header; the record
// at offset 0 is the root, and links are absolute byte offsets (-1: none).
#pragma once

#include <stdint.h>

constexpr uint32_t hcb_record_size = 23;
constexpr uint32_t hcb_field_size = 7;  // up to 6 characters and a zero
constexpr int32_t hcb_no_link = -1;

struct hcb_record {
    uint8_t status;             // 0 in every record this system writes
    char call[hcb_field_size];  // the key: the callsign
    char bbs[hcb_field_size];   // the home BBS, possibly empty
    int32_t left;               // subtree of smaller keys
    int32_t right;              // subtree of larger keys
};

// Byte offsets of the fields within the 23 bytes on disk.
constexpr uint32_t hcb_status_at = 0;
constexpr uint32_t hcb_call_at = 1;
constexpr uint32_t hcb_bbs_at = 8;
constexpr uint32_t hcb_left_at = 15;
constexpr uint32_t hcb_right_at = 19;

void hcb_decode(const uint8_t raw[hcb_record_size], hcb_record* record);
void hcb_encode(const hcb_record& record, uint8_t raw[hcb_record_size]);

// A fresh record: every byte zero, both links -1, the texts copied in with
// their terminating zero.
hcb_record hcb_new_record(const char* call, const char* bbs);

// Whether a 7-byte text field holds its terminating zero.
bool hcb_field_terminated(const char field[hcb_field_size]);

// The text fields of a record's 23 bytes as read, for working on them in
// place.
inline char* hcb_call_text(uint8_t* raw) { return reinterpret_cast<char*>(raw + hcb_call_at); }
inline const char* hcb_call_text(const uint8_t* raw) {
    return reinterpret_cast<const char*>(raw + hcb_call_at);
}
inline char* hcb_bbs_text(uint8_t* raw) { return reinterpret_cast<char*>(raw + hcb_bbs_at); }
inline const char* hcb_bbs_text(const uint8_t* raw) {
    return reinterpret_cast<const char*>(raw + hcb_bbs_at);
}

// Whether both text fields of a record's 23 bytes hold their zero, so that
// the descent can compare its key and BBS.
bool hcb_record_sound(const uint8_t raw[hcb_record_size]);

// Key order: byte by byte, small letters counted as capitals, unsigned; a
// key that ends first is the smaller.  Negative, zero or positive.  Both
// keys must be zero-terminated.
int hcb_key_compare(const char* a, const char* b);

// Copies a zero-terminated text of at most 6 characters, with its zero, to
// the start of a field; the bytes behind the zero are left as they are.
void hcb_copy_text(char field[hcb_field_size], const char* text);

// Byte-for-byte equality of two zero-terminated texts.
bool hcb_text_equal(const char* a, const char* b);
