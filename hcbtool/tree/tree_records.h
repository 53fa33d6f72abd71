// SPDX-License-Identifier: MIT
// The records a rebuild or an export takes from a tree file, in key order,
// with the figures of what was dropped and, after a salvage, why (as data:
// hcbtool/commands words it).
#pragma once

#include <stdint.h>

#include <vector>

#include "hcb_record.h"
#include "salvage_notes.h"
#include "tree_check.h"
#include "tree_findings.h"
#include "tree_reader.h"

// Offsets 0-14 of a record: status, call and BBS, the bytes a rebuild keeps.
constexpr uint32_t kept_bytes = hcb_left_at;

struct kept_record {
    uint64_t offset;  // where it stood in the old file
    uint8_t bytes[kept_bytes];

    const char* call() const { return reinterpret_cast<const char*>(bytes + hcb_call_at); }
    const char* bbs() const { return reinterpret_cast<const char*>(bytes + hcb_bbs_at); }
    uint8_t status() const { return bytes[hcb_status_at]; }
};

struct gathered_tree {
    std::vector<kept_record> records;  // key order, keys strictly rising
    uint64_t reached = 0;              // records the walk from the root kept
    uint64_t depth_sum = 0;            // of those, the root at depth 1
    uint32_t max_depth = 0;
    uint64_t dropped_records = 0;  // records (or records' places) not kept
    uint64_t dropped_bytes = 0;    // all the bytes not kept
    uint64_t fragment_bytes = 0;   // a salvage: bytes that are not records
    bool read_failed = false;
    // A salvage: how often each event was met, and, when asked for, each
    // one in file order.
    uint64_t events[salvage_event_kinds] = {};
    std::vector<salvage_note> notes;
    // Kept records that this system or the station program could have
    // written: a call of 1 to 6 printable bytes (21h-7Eh) and a BBS of 0 to
    // 6, each with its zero, each link -1 or within the file.
    uint64_t plausible_records = 0;
};

// The records of a tree by the check's walk, with the check's findings:
// only meaningful when they are structure_sound().  Unreachable records
// are counted as dropped.
gathered_tree gather_sound_tree(tree_reader& reader, tree_findings& findings,
                                const check_options& options = check_options());

// Sorts by key: key order as the descent compares.
void sort_by_key(std::vector<kept_record>& records);
