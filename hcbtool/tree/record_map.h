// SPDX-License-Identifier: MIT
// Which byte offsets of a tree file hold records that a walk has reached.
//
// The file is cut into 23-byte slots.  Two records that do not overlap can
// never start in the same slot, so one byte per slot is enough: 0 for none,
// else 1 + the record's start within the slot.  Any record that overlaps one
// starting at offset o starts in o's slot or in one of its two neighbours.
// The top bit marks records on the walk's current path, to tell a cycle from
// a second link.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

enum class claim_result {
    fresh,        // nothing reached overlaps it; it is now reached
    same_record,  // a record at exactly this offset was reached before
    overlap,      // it shares bytes with another reached record
};

class record_map {
public:
    explicit record_map(uint64_t file_length);

    // Marks the record at offset as reached, unless it is already reached or
    // overlaps one; *other then names the record in the way.
    claim_result claim(uint64_t offset, uint64_t* other);

    void set_on_path(uint64_t offset, bool on_path);
    bool on_path(uint64_t offset) const;

    // The first reached record at or after offset; false when none is left.
    bool next_reached(uint64_t from, uint64_t* offset) const;

private:
    bool start_in_slot(uint64_t slot, uint32_t* start) const;

    std::vector<uint8_t> slots;
};
