// The packed head of the tree file.
#include "tree_head.h"

#include <string.h>

#include "hcb_record.h"

namespace {

constexpr uint32_t record = hcb_record_size;
constexpr uint32_t field = hcb_field_size;
constexpr uint32_t call_at = hcb_call_at;
constexpr uint32_t bbs_at = hcb_bbs_at;
constexpr uint32_t left_at = hcb_left_at;
constexpr uint32_t right_at = hcb_right_at;
constexpr uint32_t symbols = 38;  // the zero, 0-9, A-Z and the underscore
constexpr uint32_t pairs = symbols * symbols;
constexpr uint32_t not_held = 0xFFFFFFFF;  // above every packed field
constexpr uint32_t links_most = 0xFFFFFF;

// Each record in 14 bytes, together so that a read touches one place: its
// two packed fields (call, then bbs, 4 bytes each), then its two packed
// links (3 bytes each).
constexpr uint32_t packed_size = 14;
uint8_t entries[tree_head::records_most][packed_size];

uint32_t call_of(const uint8_t* entry) {
    uint32_t packed;
    memcpy(&packed, entry, 4);
    return packed;
}

struct symbol_tables {
    uint8_t of_byte[256];    // a byte's symbol, or symbols when it has none
    uint8_t pair[pairs][2];  // two symbols' bytes
    symbol_tables() {
        const char order[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_";
        memset(of_byte, symbols, sizeof of_byte);
        uint8_t byte_of[symbols] = {0};
        of_byte[0] = 0;
        for (uint32_t s = 1; s < symbols; ++s) {
            byte_of[s] = uint8_t(order[s - 1]);
            of_byte[byte_of[s]] = uint8_t(s);
        }
        for (uint32_t p = 0; p < pairs; ++p) {
            pair[p][0] = byte_of[p / symbols];
            pair[p][1] = byte_of[p % symbols];
        }
    }
};
const symbol_tables tables;

// A 7-byte text field as a number: its first six bytes as digits of base
// 38, most significant first.  False when it does not pack exactly.
bool pack_field(const uint8_t* bytes, uint32_t* packed) {
    if (bytes[field - 1] != 0) return false;
    uint32_t value = 0;
    bool ended = false;
    for (uint32_t i = 0; i + 1 < field; ++i) {
        uint32_t s = tables.of_byte[bytes[i]];
        if (s == symbols || (ended && s != 0)) return false;
        ended = ended || s == 0;
        value = value * symbols + s;
    }
    *packed = value;
    return true;
}

void unpack_field(uint32_t packed, uint8_t* bytes) {
    uint32_t first = packed / (pairs * pairs);
    uint32_t rest = packed % (pairs * pairs);
    memcpy(bytes, tables.pair[first], 2);
    memcpy(bytes + 2, tables.pair[rest / pairs], 2);
    memcpy(bytes + 4, tables.pair[rest % pairs], 2);
    bytes[6] = 0;
}

bool pack_link(const uint8_t* bytes, uint8_t* packed) {
    int32_t link = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                           uint32_t(bytes[3]) << 24);
    uint32_t value;
    if (link == -1) {
        value = 0;
    } else if (link >= 0 && link % record == 0 && uint32_t(link) / record < links_most) {
        value = uint32_t(link) / record + 1;
    } else {
        return false;
    }
    packed[0] = uint8_t(value);
    packed[1] = uint8_t(value >> 8);
    packed[2] = uint8_t(value >> 16);
    return true;
}

void unpack_link(const uint8_t* packed, uint8_t* bytes) {
    uint32_t value = uint32_t(packed[0]) | uint32_t(packed[1]) << 8 | uint32_t(packed[2]) << 16;
    uint32_t link = value == 0 ? 0xFFFFFFFF : (value - 1) * record;
    bytes[0] = uint8_t(link);
    bytes[1] = uint8_t(link >> 8);
    bytes[2] = uint8_t(link >> 16);
    bytes[3] = uint8_t(link >> 24);
}

void hold(uint32_t index, const uint8_t* raw) {
    uint32_t call;
    uint32_t bbs;
    uint8_t packed[6];
    bool packs = raw[0] == 0 && pack_field(raw + call_at, &call) &&
                 pack_field(raw + bbs_at, &bbs) && pack_link(raw + left_at, packed) &&
                 pack_link(raw + right_at, packed + 3);
    uint8_t* entry = entries[index];
    if (!packs) call = not_held;
    memcpy(entry, &call, 4);
    if (!packs) return;
    memcpy(entry + 4, &bbs, 4);
    memcpy(entry + 8, packed, sizeof packed);
}

}  // namespace

void tree_head::load(const tree_disk& disk, uint8_t* buffer, uint32_t buffer_bytes) {
    count_ = 0;
    uint32_t per_read = buffer_bytes / record;
    while (count_ < records_most) {
        uint32_t wanted = records_most - count_ < per_read ? records_most - count_ : per_read;
        ssize_t got = disk.read(buffer, wanted * record, uint64_t(count_) * record);
        if (got < ssize_t(record)) return;
        for (uint32_t k = 0; k < uint32_t(got) / record; ++k) {
            hold(count_++, buffer + k * record);
        }
        if (uint32_t(got) < wanted * record) return;
    }
}

bool tree_head::get(uint64_t index, uint8_t* raw) const {
    if (index >= count_) return false;
    const uint8_t* entry = entries[index];
    uint32_t call = call_of(entry);
    if (call == not_held) return false;
    uint32_t bbs;
    memcpy(&bbs, entry + 4, 4);
    raw[0] = 0;
    unpack_field(call, raw + call_at);
    unpack_field(bbs, raw + bbs_at);
    unpack_link(entry + 8, raw + left_at);
    unpack_link(entry + 11, raw + right_at);
    return true;
}

void tree_head::put(uint64_t index, const uint8_t* raw) {
    if (index < count_) {
        hold(uint32_t(index), raw);
    } else if (index == count_ && count_ < records_most) {
        hold(count_++, raw);
    }
}

void tree_head::forget(uint64_t offset, uint32_t count) {
    if (count == 0) return;
    uint64_t last = (offset + count - 1) / record;
    for (uint64_t index = offset / record; index <= last && index < count_; ++index) {
        memcpy(entries[index], &not_held, 4);
    }
}

void tree_head::cut_to(uint64_t end) {
    if (end / record < count_) count_ = uint32_t(end / record);
}
