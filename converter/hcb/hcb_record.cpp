// SPDX-License-Identifier: MIT
// Encoding, decoding and key order of home-call tree records.
#include "hcb_record.h"

#include "byte_order.h"

void hcb_decode(const uint8_t raw[hcb_record_size], hcb_record* record) {
    record->status = raw[hcb_status_at];
    for (uint32_t i = 0; i < hcb_field_size; ++i) {
        record->call[i] = char(raw[hcb_call_at + i]);
        record->bbs[i] = char(raw[hcb_bbs_at + i]);
    }
    record->left = read_le32(raw + hcb_left_at);
    record->right = read_le32(raw + hcb_right_at);
}

void hcb_encode(const hcb_record& record, uint8_t raw[hcb_record_size]) {
    raw[hcb_status_at] = record.status;
    for (uint32_t i = 0; i < hcb_field_size; ++i) {
        raw[hcb_call_at + i] = uint8_t(record.call[i]);
        raw[hcb_bbs_at + i] = uint8_t(record.bbs[i]);
    }
    write_le32(raw + hcb_left_at, record.left);
    write_le32(raw + hcb_right_at, record.right);
}

hcb_record hcb_new_record(const char* call, const char* bbs) {
    hcb_record record;
    record.status = 0;
    for (uint32_t i = 0; i < hcb_field_size; ++i) {
        record.call[i] = 0;
        record.bbs[i] = 0;
    }
    record.left = hcb_no_link;
    record.right = hcb_no_link;
    hcb_copy_text(record.call, call);
    hcb_copy_text(record.bbs, bbs);
    return record;
}

bool hcb_field_terminated(const char field[hcb_field_size]) {
    for (uint32_t i = 0; i < hcb_field_size; ++i) {
        if (field[i] == 0) return true;
    }
    return false;
}

bool hcb_record_sound(const uint8_t raw[hcb_record_size]) {
    return hcb_field_terminated(hcb_call_text(raw)) && hcb_field_terminated(hcb_bbs_text(raw));
}

static uint8_t key_byte(char c) {
    uint8_t byte = uint8_t(c);
    if (byte >= 'a' && byte <= 'z') byte = uint8_t(byte - 'a' + 'A');
    return byte;
}

int hcb_key_compare(const char* a, const char* b) {
    for (uint32_t i = 0;; ++i) {
        uint8_t x = key_byte(a[i]);
        uint8_t y = key_byte(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

void hcb_copy_text(char field[hcb_field_size], const char* text) {
    uint32_t i = 0;
    while (i + 1 < hcb_field_size && text[i] != 0) {
        field[i] = text[i];
        ++i;
    }
    field[i] = 0;
}

bool hcb_text_equal(const char* a, const char* b) {
    for (uint32_t i = 0;; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
}
