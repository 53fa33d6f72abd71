// SPDX-License-Identifier: MIT
// Checking a home-call tree file against the rules its writer keeps:
// key order in every subtree, no two equal keys, every link -1 or the offset
// of a record (or one free place that insertion takes), no two reached
// records sharing bytes, every record but the root the target of exactly
// one link, no cycle, zero-terminated fields; and nothing that no search
// finds: an unreachable record whose key the reachable tree lacks.
//
// Other code (tests, fault runs) calls check_tree_file() and looks at
// sound(), problems and the harmless figures.
#pragma once

#include "tree_findings.h"
#include "tree_reader.h"

struct check_options {
    bool keep_all = false;  // every problem and note kept, not the first 100
    // Unreachable records from this offset on were left by a stopped
    // veltrim run, which its next run merges again from the list: counted
    // apart, not as problems.  no_offset: none were.
    uint64_t stopped_run_from = no_offset;
};

// Reads the file one record at a time.  listener may be null.  The result's
// opened is true: the reader is already open.
tree_findings check_tree(tree_reader& reader, tree_listener* listener = nullptr,
                         const check_options& options = check_options());

// Opens path and checks it; opened and open_error tell whether that worked.
tree_findings check_tree_file(const char* path, tree_listener* listener = nullptr);
