// SPDX-License-Identifier: MIT
// Insertion into the home-call tree file.  Every descent starts at the root
// and reads the file as written, through the tree store (hcb/tree_store.h),
// which also gathers the writes and keeps a record on disk before any link
// to it; insertion itself keeps nothing from one call to the next.
//
// The descent (hcb/hcb_descent.h) keeps each record's 23 bytes as read, so
// that a record written back (a parent taking a link, or an update) keeps
// every byte it does not mean to change.
#include "hcb_insert.h"

#include "byte_order.h"
#include "hcb_descent.h"
#include "hcb_record.h"
#include "tree_store.h"

namespace {

// The descent's reader over the tree store: a record per place.  A cycle is
// found by the descent's step bound.
struct store_reader {
    uint32_t length;

    hcb_read_result read(uint32_t place, uint8_t raw[hcb_record_size]) {
        return tree_store::read_passing(place, raw);
    }

    bool seen_before(uint32_t) { return false; }
};

// A write that failed, or a read the store made for it (a record's bytes on
// disk for the journal), or a write of the journal.
insert_result write_failure() {
    switch (tree_store::failure()) {
        case tree_store::store_failure::tree_read:
            return insert_result::read_failed;
        case tree_store::store_failure::journal_write:
            return insert_result::journal_failed;
        case tree_store::store_failure::none:
        case tree_store::store_failure::tree_write:
            break;
    }
    return insert_result::write_failed;
}

// A new record at place; reached when a link of the tree (or the root's
// place) already leads there.
insert_result append_record(uint32_t place, bool reached, const char* call, const char* bbs,
                            uint32_t* new_records) {
    if (!tree_store::room_for(place)) return insert_result::full;
    uint8_t raw[hcb_record_size];
    hcb_encode(hcb_new_record(call, bbs), raw);
    bool written = reached ? tree_store::write_reached(place, raw) : tree_store::write(place, raw);
    if (!written) return write_failure();
    ++*new_records;
    return insert_result::appended;
}

insert_result update_record(uint32_t place, uint8_t* raw, const char* call, const char* bbs) {
    if (hcb_text_equal(hcb_bbs_text(raw), bbs) || raw[hcb_status_at] != 0) {
        return insert_result::unchanged;
    }
    for (uint32_t i = 0; i < hcb_field_size; ++i) hcb_bbs_text(raw)[i] = 0;
    hcb_copy_text(hcb_call_text(raw), call);
    hcb_copy_text(hcb_bbs_text(raw), bbs);
    raw[hcb_status_at] = 0;
    if (!tree_store::write(place, raw)) return write_failure();
    return insert_result::updated;
}

// The new record first, then the link to it in its parent (the record in
// raw): a stop between the two leaves an unlinked record, never a link to
// nothing.
insert_result append_below(hcb_descent& descent, const char* call, const char* bbs,
                           uint32_t* new_records) {
    uint32_t end = descent.length;
    insert_result appended = append_record(end, false, call, bbs, new_records);
    if (appended != insert_result::appended) return appended;
    write_le32(descent.raw + descent.link_at, int32_t(end));
    if (!tree_store::write_link(descent.place, descent.raw, descent.link_at))
        return write_failure();
    return insert_result::appended;
}

}  // namespace

insert_result hcb_insert(const char* call, const char* bbs, uint32_t* new_records) {
    store_reader reader;
    if (!tree_store::length(&reader.length)) return insert_result::read_failed;
    hcb_descent descent;
    hcb_met met = hcb_descend(descent, reader, call);
    // A record to update, read whole (the descent passed by with its key and
    // links alone); a parent takes its new link without its texts.
    if (met == hcb_met::record &&
        tree_store::read(descent.place, descent.raw) != hcb_read_result::whole) {
        return insert_result::read_failed;
    }
    switch (met) {
        case hcb_met::record:
            return update_record(descent.place, descent.raw, call, bbs);
        case hcb_met::free_place:
            return append_record(descent.place, true, call, bbs, new_records);
        case hcb_met::no_link:
            return append_below(descent, call, bbs, new_records);
        case hcb_met::damage:
            return insert_result::damaged;
        case hcb_met::read_failed:
            break;
    }
    return insert_result::read_failed;
}
