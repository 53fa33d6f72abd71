// SPDX-License-Identifier: MIT
// The walk from the root through every link, in key order, checking each
// record and link on the way.
#pragma once

#include "record_map.h"
#include "tree_findings.h"
#include "tree_reader.h"

// Reaches every record that links lead to, each at most once, so it ends
// whatever the bytes.  Fills reachable_records, the link-to-end warning and
// the problems of findings; marks every reached record in reached.  Memory:
// one frame for each level of the current path.
void walk_tree(tree_reader& reader, record_map& reached, tree_findings& findings,
               tree_listener* listener);
