// Insertion into the home-call tree file.  Nothing is kept from one call to
// the next: every descent starts at the root and reads the bytes on disk.
#include "hcb_insert.h"

#include "hcb_record.h"

namespace {

constexpr uint32_t highest_link = 0x7FFFFFFF;

enum class read_outcome { record, free_place, failed };

read_outcome read_record(platform::handle tree, uint32_t place, hcb_record* record) {
    uint8_t raw[hcb_record_size];
    if (!platform::seek(tree, place)) return read_outcome::failed;
    int32_t got = platform::read(tree, raw, hcb_record_size);
    if (got < 0) return read_outcome::failed;
    if (uint32_t(got) < hcb_record_size) return read_outcome::free_place;
    hcb_decode(raw, record);
    return read_outcome::record;
}

bool write_record(platform::handle tree, uint32_t place, const hcb_record& record) {
    uint8_t raw[hcb_record_size];
    hcb_encode(record, raw);
    return platform::seek(tree, place) && platform::write(tree, raw, hcb_record_size);
}

insert_result append_record(platform::handle tree, uint32_t place, const char* call,
                            const char* bbs, uint32_t* new_records) {
    if (place > highest_link) return insert_result::write_failed;
    if (!write_record(tree, place, hcb_new_record(call, bbs))) {
        return insert_result::write_failed;
    }
    ++*new_records;
    return insert_result::appended;
}

insert_result update_record(platform::handle tree, uint32_t place, hcb_record* record,
                            const char* call, const char* bbs) {
    if (hcb_text_equal(record->bbs, bbs) || record->status != 0) {
        return insert_result::unchanged;
    }
    for (uint32_t i = 0; i < hcb_field_size; ++i) record->bbs[i] = 0;
    hcb_copy_text(record->call, call);
    hcb_copy_text(record->bbs, bbs);
    record->status = 0;
    if (!write_record(tree, place, *record)) return insert_result::write_failed;
    return insert_result::updated;
}

bool looks_sound(const hcb_record& record) {
    return hcb_field_terminated(record.call) && hcb_field_terminated(record.bbs);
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
        hcb_record record;
        read_outcome got = read_record(tree, place, &record);
        if (got == read_outcome::failed) return insert_result::read_failed;
        if (got == read_outcome::free_place) {
            return append_record(tree, place, call, bbs, new_records);
        }
        if (!looks_sound(record)) return insert_result::damaged;
        int order = hcb_key_compare(call, record.call);
        if (order == 0) return update_record(tree, place, &record, call, bbs);
        int32_t& link = order < 0 ? record.left : record.right;
        if (link == hcb_no_link) {
            insert_result appended = append_record(tree, end, call, bbs, new_records);
            if (appended != insert_result::appended) return appended;
            link = int32_t(end);
            if (!write_record(tree, place, record)) return insert_result::write_failed;
            return insert_result::appended;
        }
        if (link < 0) return insert_result::damaged;
        place = uint32_t(link);
    }
}
