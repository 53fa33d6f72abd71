// SPDX-License-Identifier: MIT
// The walk from the root through every link, in key order, checking each
// record and link on the way.
#pragma once

#include <vector>

#include "record_map.h"
#include "tree_findings.h"
#include "tree_reader.h"

// A link to where insertion sees a free place (the end of the file, or
// fewer than 23 bytes before it), for the check to judge.
struct pending_free_link {
    uint64_t from;
    link_side side;
    int32_t link;
};

// What the walk gathers beyond the findings: those links in walk order,
// and the folded key (folded_key.h) of every reached record with a key.
struct walk_extras {
    std::vector<pending_free_link> free_links;
    std::vector<uint64_t> keys;
};

// Reaches every record that links lead to, each at most once, so it ends
// whatever the bytes.  Fills reachable_records, the problems and notes of
// findings; marks every reached record in reached.  Memory: one frame for
// each level of the current path, and 8 bytes a reached record.
void walk_tree(tree_reader& reader, record_map& reached, tree_findings& findings,
               tree_listener* listener, walk_extras& extras);
