// Building tree files for the tests; records go through the shared encoder.
#include "tree_bytes.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "byte_order.h"
#include "hcb_record.h"

tree_bytes worked_example() {
    static const char* const rows[] = {
        "00 4B 49 4C 4F 00 00 00 48 55 42 31 00 00 00 17 00 00 00 2E 00 00 00",
        "00 45 43 48 4F 00 00 00 48 55 42 33 00 00 00 FF FF FF FF 45 00 00 00",
        "00 54 41 4E 47 4F 00 00 48 55 42 31 00 00 00 FF FF FF FF FF FF FF FF",
        "00 47 4F 4C 46 00 00 00 48 55 42 31 00 00 00 FF FF FF FF FF FF FF FF",
    };
    tree_bytes bytes;
    for (const char* row : rows) {
        for (const char* at = row; *at != 0; at += 3) {
            bytes.push_back(uint8_t(strtoul(std::string(at, 2).c_str(), nullptr, 16)));
            if (at[2] == 0) break;
        }
    }
    return bytes;
}

tree_bytes record_bytes(const char* call, const char* bbs, int32_t left, int32_t right,
                        uint8_t status) {
    hcb_record record = hcb_new_record(call, bbs);
    record.left = left;
    record.right = right;
    record.status = status;
    tree_bytes bytes(hcb_record_size);
    hcb_encode(record, bytes.data());
    return bytes;
}

tree_bytes chain(uint32_t records, bool rising) {
    tree_bytes bytes;
    for (uint32_t i = 0; i < records; ++i) {
        uint32_t rank = rising ? i : records - 1 - i;
        char call[7];
        snprintf(call, sizeof call, "C%05u", rank);
        int32_t next = i + 1 < records ? int32_t((i + 1) * hcb_record_size) : hcb_no_link;
        append(bytes, record_bytes(call, "HUB", rising ? hcb_no_link : next,
                                   rising ? next : hcb_no_link));
    }
    return bytes;
}

void set_left(tree_bytes& bytes, uint32_t record_at, int32_t link) {
    write_le32(&bytes[record_at + hcb_left_at], link);
}

void set_right(tree_bytes& bytes, uint32_t record_at, int32_t link) {
    write_le32(&bytes[record_at + hcb_right_at], link);
}

void set_field(tree_bytes& bytes, uint32_t record_at, uint32_t field_at, const char* seven) {
    memcpy(&bytes[record_at + field_at], seven, hcb_field_size);
}

void append(tree_bytes& bytes, const tree_bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

temp_tree::temp_tree(const tree_bytes& bytes) {
    char pattern[] = "/tmp/hcbtool_test_XXXXXX";
    const char* made = mkdtemp(pattern);
    folder = made != nullptr ? made : "/tmp";
    file = folder + "/KORVALD.HCB";
    FILE* out = fopen(file.c_str(), "wb");
    if (out == nullptr) return;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
}

temp_tree::~temp_tree() {
    unlink(file.c_str());
    rmdir(folder.c_str());
}
