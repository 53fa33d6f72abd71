// SPDX-License-Identifier: MIT
// The journal's bytes and the rules of belonging (journal_format.h).
#include "journal_format.h"

namespace journal_format {
namespace {

// Turns journal heads and entries into bytes and back, and decides whether an entry could be ours
// and how a record in the tree stands against it. A decoded entry has only its shape checked, so
// entry_is_ours must accept it before entry_against compares it with a record. Nothing here keeps
// state or touches a file: the templates in the header read the bytes and act on the answers.
constexpr uint32_t field_starts[] = {hcb_call_at, hcb_bbs_at, hcb_left_at, hcb_right_at};
// Starts and ends are checked apart, so one entry may span neighbouring fields: first 8 with count
// 11 ends at 19 and covers the BBS and the left link.
constexpr uint32_t field_ends[] = {hcb_bbs_at, hcb_left_at, hcb_right_at, hcb_record_size};

bool is_one_of(uint32_t value, const uint32_t (&set)[4]) {
    for (uint32_t v : set) {
        if (v == value) return true;
    }
    return false;
}

uint8_t folded(uint8_t byte) { return byte >= 'a' && byte <= 'z' ? uint8_t(byte - 32) : byte; }

// The new bytes of the field at `at` (one of field_starts), when the entry
// covers it.
const uint8_t* new_field(const journal_entry& entry, uint32_t at) {
    // Testing only the field's first byte is enough because entry_is_ours has already made sure
    // that the range stops at a field's end.
    if (at < entry.first || at >= uint32_t(entry.first) + entry.count) return nullptr;
    return entry.new_bytes + (at - entry.first);
}

bool link_ours(const uint8_t* bytes, uint32_t synced_length) {
    int32_t link = read_le32(bytes);
    if (link == hcb_no_link) return true;
    // The whole record must lie below the synced length: with 46 bytes synced, a link to 23 passes
    // and one to 24 fails.
    return link >= 0 && uint32_t(link) + hcb_record_size <= synced_length;
}

}  // namespace

uint32_t crc32(uint32_t crc, const uint8_t* bytes, uint32_t count) {
    // Undoes the inversion made on return, so a CRC taken piece by piece equals the CRC of all the
    // bytes at once.
    crc = ~crc;
    for (uint32_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

bool fold_key(const uint8_t call[hcb_field_size], uint8_t key[hcb_field_size]) {
    bool ended = false;
    for (uint32_t i = 0; i < hcb_field_size; ++i) {
        // Bytes behind the first zero are dropped, so leftovers there cannot make two equal keys
        // differ.
        ended = ended || call[i] == 0;
        key[i] = ended ? 0 : folded(call[i]);
    }
    return ended;
}

void encode_head(const journal_head& head, uint8_t out[head_size]) {
    // Clearing first leaves byte 15 and the last four bytes zero, as decode_head demands.
    for (uint32_t i = 0; i < head_size; ++i) out[i] = 0;
    for (uint32_t i = 0; i < 4; ++i) out[i] = magic[i];
    write_le32(out + 4, int32_t(head.synced_length));
    for (uint32_t i = 0; i < hcb_field_size; ++i) out[8 + i] = head.root_key[i];
    write_le32(out + 16, int32_t(head.marker));
    write_le32(out + 20, int32_t(head.body_length));
    write_le32(out + 24, int32_t(head.crc));
}

uint32_t head_crc(const journal_head& head, uint32_t body_crc) {
    uint8_t bytes[head_size];
    encode_head(head, bytes);
    // Stops short of the CRC field itself. The body goes first because its CRC is built up as
    // entries are added, before its length is known.
    return crc32(body_crc, bytes, 24);
}

namespace detail {

bool decode_head(const uint8_t bytes[head_size], journal_head* head) {
    head->synced_length = uint32_t(read_le32(bytes + 4));
    for (uint32_t i = 0; i < hcb_field_size; ++i) head->root_key[i] = bytes[8 + i];
    head->marker = uint32_t(read_le32(bytes + 16));
    head->body_length = uint32_t(read_le32(bytes + 20));
    head->crc = uint32_t(read_le32(bytes + 24));
    // The magic is not looked at here; journal_read_head compares it before calling.
    return bytes[15] == 0 && read_le32(bytes + 28) == 0;
}

}  // namespace detail

uint32_t entry_size(const journal_entry& entry) { return entry_fixed + 2u * entry.count; }

void encode_entry(const journal_entry& entry, uint8_t out[entry_most]) {
    write_le32(out, int32_t(entry.place));
    for (uint32_t i = 0; i < hcb_field_size; ++i) out[4 + i] = entry.key[i];
    out[11] = entry.first;
    out[12] = entry.count;
    for (uint32_t i = 0; i < entry.count; ++i) {
        out[entry_fixed + i] = entry.old_bytes[i];
        // With count 4 the old bytes take 13 to 16 and the new ones 17 to 20, 21 bytes in all.
        out[entry_fixed + entry.count + i] = entry.new_bytes[i];
    }
}

uint32_t decode_entry(const uint8_t* bytes, uint32_t available, journal_entry* entry) {
    if (available < entry_fixed) return 0;
    entry->place = uint32_t(read_le32(bytes));
    for (uint32_t i = 0; i < hcb_field_size; ++i) entry->key[i] = bytes[4 + i];
    entry->first = bytes[11];
    entry->count = bytes[12];
    // Must come before the copying below, as count is a byte from the file and the entry's arrays
    // hold only range_most bytes.
    if (entry->count == 0 || entry->count > range_most) return 0;
    uint32_t size = entry_size(*entry);
    if (available < size) return 0;
    for (uint32_t i = 0; i < entry->count; ++i) {
        entry->old_bytes[i] = bytes[entry_fixed + i];
        entry->new_bytes[i] = bytes[entry_fixed + entry->count + i];
    }
    return size;
}

bool entry_is_ours(const journal_entry& entry, uint32_t synced_length) {
    uint32_t end = uint32_t(entry.first) + entry.count;
    if (!is_one_of(entry.first, field_starts) || !is_one_of(end, field_ends)) return false;
    // The first test keeps the sum from wrapping: place 0xFFFFFFFF plus 23 would come out as 22
    // and pass.
    if (entry.place > 0x7FFFFFFFu || entry.place + hcb_record_size > synced_length) return false;
    // The key: a callsign's text with zeros behind it, folded.
    uint8_t key[hcb_field_size];
    // The stored key must equal its own folding, so lower case letters or bytes behind the zero
    // are refused.
    if (!fold_key(entry.key, key) || entry.key[0] == 0) return false;
    for (uint32_t i = 0; i < hcb_field_size; ++i) {
        if (key[i] != entry.key[i]) return false;
    }
    // A new call may differ from the key only in letter case or behind its zero; a write never
    // renames a record.
    if (const uint8_t* call = new_field(entry, hcb_call_at)) {
        uint8_t now[hcb_field_size];
        if (!fold_key(call, now)) return false;
        for (uint32_t i = 0; i < hcb_field_size; ++i) {
            if (now[i] != key[i]) return false;
        }
    }
    if (const uint8_t* bbs = new_field(entry, hcb_bbs_at)) {
        if (!hcb_field_terminated(reinterpret_cast<const char*>(bbs))) return false;
    }
    // The step is the distance between the two links, so the loop visits 15 and 19 and then ends.
    for (uint32_t at = hcb_left_at; at <= hcb_right_at; at += hcb_right_at - hcb_left_at) {
        const uint8_t* link = new_field(entry, at);
        if (link != nullptr && !link_ours(link, synced_length)) return false;
    }
    return true;
}

bool record_whole(const uint8_t raw[hcb_record_size], uint32_t tree_length) {
    if (!hcb_record_sound(raw)) return false;
    for (uint32_t at = hcb_left_at; at <= hcb_right_at; at += hcb_right_at - hcb_left_at) {
        int32_t link = read_le32(raw + at);
        // Looser than link_ours: a link equal to the tree's length, where the next record would be
        // appended, still passes.
        if (link != hcb_no_link && (link < 0 || uint32_t(link) > tree_length)) return false;
    }
    return true;
}

entry_state entry_against(const journal_entry& entry, const uint8_t raw[hcb_record_size],
                          uint32_t tree_length) {
    uint8_t key[hcb_field_size];
    if (!fold_key(raw + hcb_call_at, key)) return entry_state::foreign;
    for (uint32_t i = 0; i < hcb_field_size; ++i) {
        if (key[i] != entry.key[i]) return entry_state::foreign;
    }
    bool all_new = true;
    bool neither = false;
    for (uint32_t i = 0; i < entry.count; ++i) {
        uint8_t now = raw[entry.first + i];
        // The new byte is tested first, so a byte that the entry leaves the same counts as new.
        if (now == entry.new_bytes[i]) continue;
        all_new = false;
        if (now != entry.old_bytes[i]) neither = true;
    }
    // One byte that is neither old nor new decides. For old 5 and new 9, finding 9 means made, 5
    // to_make, and 7 overwritten or foreign. A mixture of old and new bytes stays to_make, so a
    // write cut off midway can be finished.
    if (neither)
        return record_whole(raw, tree_length) ? entry_state::overwritten : entry_state::foreign;
    return all_new ? entry_state::made : entry_state::to_make;
}

}  // namespace journal_format
