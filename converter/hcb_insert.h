// SPDX-License-Identifier: MIT
// Adding one callsign with its BBS to the home-call tree file.
#pragma once

#include <stdint.h>

enum class insert_result {
    unchanged,  // the key was there with this BBS (or is protected)
    updated,    // the key's record was rewritten in place
    appended,   // a new record was added and linked in
    damaged,    // the descent met a record or link no sound file holds
    read_failed,
    write_failed,
    journal_failed,  // the tree's journal could not be written
    full,            // the new record would start at or past 2^31, or pass the file's limit
};

// Walks the tree from the record at offset 0, one record at a time, and
// appends, updates or leaves the key.  A link to the file's end, or to a
// fragment shorter than a record, is a free place; a link beyond the end is
// damage.  Raises *new_records for each record it appends.  The new record
// is written before its parent's link to it; the tree store
// (hcb/tree_store.h), which holds the tree the run opened, keeps that order
// on disk, so a stop leaves only unlinked records.
insert_result hcb_insert(const char* call, const char* bbs, uint32_t* new_records);
