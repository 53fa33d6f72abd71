// Insertion into the home-call tree file.  Nothing is kept from one call to
// the next: every descent starts at the root and reads the bytes on disk.
//
// The descent works on each record's 23 bytes as read, so that a record
// written back (a parent taking a link, or an update) keeps every byte it
// does not mean to change.
#include "hcb_insert.h"

#include "byte_order.h"
#include "hcb_record.h"

namespace {

constexpr uint32_t highest_link = 0x7FFFFFFF;

enum class read_outcome { record, free_place, failed };

read_outcome read_record(platform::handle tree, uint32_t place, uint8_t* raw) {
    if (!platform::seek(tree, place)) return read_outcome::failed;
    int32_t got = platform::read(tree, raw, hcb_record_size);
    if (got < 0) return read_outcome::failed;
    if (uint32_t(got) < hcb_record_size) return read_outcome::free_place;
    return read_outcome::record;
}

bool write_record(platform::handle tree, uint32_t place, const uint8_t* raw) {
    return platform::seek(tree, place) && platform::write(tree, raw, hcb_record_size);
}

insert_result append_record(platform::handle tree, uint32_t place, const char* call,
                            const char* bbs, uint32_t* new_records) {
    if (place > highest_link) return insert_result::write_failed;
    uint8_t raw[hcb_record_size];
    hcb_encode(hcb_new_record(call, bbs), raw);
    if (!write_record(tree, place, raw)) return insert_result::write_failed;
    ++*new_records;
    return insert_result::appended;
}

char* call_field(uint8_t* raw) {
    return reinterpret_cast<char*>(raw + hcb_call_at);
}

char* bbs_field(uint8_t* raw) {
    return reinterpret_cast<char*>(raw + hcb_bbs_at);
}

insert_result update_record(platform::handle tree, uint32_t place, uint8_t* raw,
                            const char* call, const char* bbs) {
    if (hcb_text_equal(bbs_field(raw), bbs) || raw[hcb_status_at] != 0) {
        return insert_result::unchanged;
    }
    for (uint32_t i = 0; i < hcb_field_size; ++i) bbs_field(raw)[i] = 0;
    hcb_copy_text(call_field(raw), call);
    hcb_copy_text(bbs_field(raw), bbs);
    raw[hcb_status_at] = 0;
    if (!write_record(tree, place, raw)) return insert_result::write_failed;
    return insert_result::updated;
}

bool looks_sound(uint8_t* raw) {
    return hcb_field_terminated(call_field(raw)) && hcb_field_terminated(bbs_field(raw));
}

}  // namespace

insert_result hcb_insert(platform::handle tree, const char* call, const char* bbs,
                         uint32_t* new_records) {
    uint32_t end;
    if (!platform::length(tree, &end)) return insert_result::read_failed;
    // A descent without a cycle visits each record at most once.
    uint32_t steps_left = end / hcb_record_size + 1;
    uint32_t place = 0;
    for (;;) {
        if (steps_left-- == 0) return insert_result::damaged;
        uint8_t raw[hcb_record_size];
        read_outcome got = read_record(tree, place, raw);
        if (got == read_outcome::failed) return insert_result::read_failed;
        if (got == read_outcome::free_place) {
            return append_record(tree, place, call, bbs, new_records);
        }
        if (!looks_sound(raw)) return insert_result::damaged;
        int order = hcb_key_compare(call, call_field(raw));
        if (order == 0) return update_record(tree, place, raw, call, bbs);
        uint8_t* link = raw + (order < 0 ? hcb_left_at : hcb_right_at);
        int32_t next = read_le32(link);
        if (next == hcb_no_link) {
            // The new record first, then the link to it: a stop between the
            // two leaves an unlinked record, never a link to nothing.
            insert_result appended = append_record(tree, end, call, bbs, new_records);
            if (appended != insert_result::appended) return appended;
            write_le32(link, int32_t(end));
            if (!write_record(tree, place, raw)) return insert_result::write_failed;
            return insert_result::appended;
        }
        // A link to the end is a broken-off insertion's free place; one
        // beyond the end leads to bytes that were never written.
        if (next < 0 || uint32_t(next) > end) return insert_result::damaged;
        place = uint32_t(next);
    }
}
