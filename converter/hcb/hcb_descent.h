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

// Where the descent gets its bytes.  length is the file's length, taken once
// before the descent begins (a caller with a longer file gives 0xFFFFFFFF:
// no record starts at or past 2^31, so every rule comes out the same).
struct hcb_reader {
    hcb_read_result (*read)(void* self, uint32_t offset, uint8_t raw[hcb_record_size]);
    // May be null.  Called once for each place before it is read; true when
    // the place was read before in this descent.  Without it a cycle is
    // found by the step bound alone (one step more than the file has
    // records), which costs a read per record of the file: fine for a file
    // this system wrote, slow for a huge self-linked one.  A caller that can
    // afford a set of places supplies one and finds a cycle at its first
    // repeat.
    bool (*seen_before)(void* self, uint32_t offset);
    void* self;
    uint32_t length;
};

// What a link leads to, from its value and the file's length alone.
enum class hcb_link_kind {
    none,          // -1: no subtree
    negative,      // below 0 but not -1: damage
    past_end,      // beyond the end of the file: damage
    end,           // the end itself: a free place (a broken-off insertion)
    fragment,      // fewer than 23 bytes lie there: a free place
    record,        // 23 bytes lie there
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
    const hcb_reader* reader;
    uint32_t place;      // the record in raw, the free place, or where it failed
    uint32_t steps_left;
    uint32_t link_at;    // after no_link: hcb_left_at or hcb_right_at
    hcb_damage damage;
    uint8_t raw[hcb_record_size];
};

// Starts at the root (offset 0) and reports what lies there.
hcb_met hcb_descent_begin(hcb_descent& descent, const hcb_reader& reader);

// Follows the link at link_at (hcb_left_at or hcb_right_at) of the record in
// raw and reports what it leads to.  Only after hcb_met::record.
hcb_met hcb_descent_follow(hcb_descent& descent, uint32_t link_at);

// The whole descent for one key: compares call (zero-terminated, letter case
// ignored) with each record's key and goes left or right until it meets the
// record of that key (hcb_met::record), a -1 link (no_link: the record above
// the free place is in raw), a free place, damage or a read failure.
hcb_met hcb_descend(hcb_descent& descent, const hcb_reader& reader, const char* call);
