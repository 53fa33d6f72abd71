// SPDX-License-Identifier: MIT
// The records a rebuild or an export takes from a tree file, in key order,
// with the figures of what was dropped and, after a salvage, why.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "hcb_record.h"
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

// One line of a salvage's report: what it dropped or kept at an offset.
struct salvage_note {
    uint64_t offset;
    std::string text;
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
    std::vector<salvage_note> notes;  // a salvage's report, in file order
};

// The records of a sound tree, by the check's walk.  findings tells whether
// it was sound; the records are only meaningful when it was.
gathered_tree gather_sound_tree(tree_reader& reader, tree_findings& findings);

// What can be trusted from a damaged (or sound) tree: the sound records a
// walk from the root reaches over good links, then the records that it did
// not reach, found at the file's real record boundaries between those it
// reached, from the end of the file towards its start, each kept while its
// key is not kept yet.
gathered_tree salvage_tree(tree_reader& reader);

// Sorts by key and, for a salvage, keeps no two equal keys (the caller
// already did): key order as the descent compares.
void sort_by_key(std::vector<kept_record>& records);
