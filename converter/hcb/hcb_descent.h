// SPDX-License-Identifier: MIT
// The descent of the home-call tree: from the root, one record at a time,
// along the links, with the rules of what a link may lead to.
//
// It reads through a small reader that its caller supplies, writes nothing
// and keeps nothing beyond the current record, so that the converter (which
// writes where the descent stops), hcbtool (which only reads) and any walk
// of the whole tree share one rule for each step.  Freestanding: no heap, no
// exceptions, nothing beyond stdint.
#pragma once

#include <stdint.h>

#include "hcb_record.h"

enum class hcb_read_result {
    whole,       // all 23 bytes were there
    short_read,  // the file ends before the record does
    failed,      // the read itself failed
};

// Where the descent gets its bytes: any type with
//
//   uint32_t length;  // the file's length, taken once before the descent
//   hcb_read_result read(uint32_t offset, uint8_t raw[hcb_record_size]);
//   bool seen_before(uint32_t offset);
//
// A caller with a file longer than 4 GiB gives 0xFFFFFFFF as its length: no
// record starts at or past 2^31, so every rule comes out the same.
//
// seen_before is asked once for each place before it is read, and says
// whether the descent read it before.  A reader that returns false finds a
// cycle by the step bound alone (one step more than the file has records):
// a read per record of the file, fine for a file this system wrote and no
// cost on the converter's path.  hcbtool can afford a set of places and
// finds a cycle at its first repeat however large the (sparse) file is.
// The reader is a template parameter, not a table of functions, so that the
// converter's read is inlined into its descent.

// What a link leads to, from its value and the file's length alone.
enum class hcb_link_kind {
    none,      // -1: no subtree
    negative,  // below 0 but not -1: damage
    past_end,  // beyond the end of the file: damage
    end,       // the end itself: a free place (a broken-off insertion)
    fragment,  // fewer than 23 bytes lie there: a free place
    record,    // 23 bytes lie there
};

hcb_link_kind hcb_classify_link(int32_t link, uint32_t length);

enum class hcb_met {
    record,       // a sound record at place, its bytes in raw
    free_place,   // fewer than 23 bytes at place: a new record goes there
    no_link,      // the record in raw has -1 where the descent would go on
    damage,       // see damage
    read_failed,  // the read at place failed
};

enum class hcb_damage {
    none,
    too_many_steps,      // more steps than the file has records: a cycle
    place_seen_before,   // the reader's seen_before found a repeat
    negative_link,       // a link below 0 other than -1
    link_past_end,       // a link beyond the end of the file
    field_unterminated,  // a call or bbs field without its zero
};

// The state of one descent: where it stands and what it read there.
struct hcb_descent {
    uint32_t length;  // the reader's length, as the descent began
    uint32_t place;   // the record in raw, the free place, or where it failed
    uint32_t steps_left;
    uint32_t link_at;  // after no_link: hcb_left_at or hcb_right_at
    hcb_damage damage;
    uint8_t raw[hcb_record_size];
};

// The parts of a step that do not read: the link's rule and what the bytes
// read there amount to.
hcb_met hcb_descent_damaged(hcb_descent& descent, hcb_damage kind);
hcb_met hcb_descent_link(hcb_descent& descent, uint32_t link_at);
hcb_met hcb_descent_read(hcb_descent& descent, hcb_read_result got);

// Reads the place the descent stands on.  A place with fewer than 23 bytes
// behind it (the end of the file, or a fragment there) is free.
template <class Reader>
hcb_met hcb_descent_visit(hcb_descent& descent, Reader& reader) {
    // A descent without a cycle visits each record at most once.
    if (descent.steps_left == 0) return hcb_descent_damaged(descent, hcb_damage::too_many_steps);
    --descent.steps_left;
    if (reader.seen_before(descent.place)) {
        return hcb_descent_damaged(descent, hcb_damage::place_seen_before);
    }
    return hcb_descent_read(descent, reader.read(descent.place, descent.raw));
}

// Stands the descent on the root (offset 0), before its first read.
void hcb_descent_start(hcb_descent& descent, uint32_t length);

// Starts at the root and reports what lies there.
template <class Reader>
hcb_met hcb_descent_begin(hcb_descent& descent, Reader& reader) {
    hcb_descent_start(descent, reader.length);
    return hcb_descent_visit(descent, reader);
}

// Follows the link at link_at (hcb_left_at or hcb_right_at) of the record in
// raw and reports what it leads to.  Only after hcb_met::record.  A walk of
// the whole tree keeps one hcb_descent per level of its path: a copy of the
// parent's, followed to one side.
template <class Reader>
hcb_met hcb_descent_follow(hcb_descent& descent, Reader& reader, uint32_t link_at) {
    hcb_met met = hcb_descent_link(descent, link_at);
    if (met != hcb_met::record) return met;
    return hcb_descent_visit(descent, reader);
}

// The whole descent for one key: compares call (zero-terminated, letter case
// ignored) with each record's key and goes left or right until it meets the
// record of that key (hcb_met::record), a -1 link (no_link: the record above
// the free place is in raw), a free place, damage or a read failure.  One
// read in the loop, so that the reader's read is inlined once, on the
// converter's hot path.
template <class Reader>
hcb_met hcb_descend(hcb_descent& descent, Reader& reader, const char* call) {
    hcb_descent_start(descent, reader.length);
    for (;;) {
        hcb_met met = hcb_descent_visit(descent, reader);
        if (met != hcb_met::record) return met;
        int order = hcb_key_compare(call, hcb_call_text(descent.raw));
        if (order == 0) return met;
        met = hcb_descent_link(descent, order < 0 ? hcb_left_at : hcb_right_at);
        if (met != hcb_met::record) return met;
    }
}
