// SPDX-License-Identifier: MIT
// What export and rebuild share: the records taken from the file, a tree
// refused with the findings of check, and the salvage's report.
#pragma once

#include <stdio.h>

#include "tree_check.h"
#include "tree_reader.h"
#include "tree_records.h"

enum class gather_mode {
    sound_tree,        // a sound tree's records; anything else refused
    drop_unreachable,  // the same, its records that no search finds dropped
    salvage,           // what can be trusted, whatever the tree
};

struct gathering {
    gather_mode mode = gather_mode::sound_tree;
    bool keep_notes = false;  // a salvage's line per record and link
    check_options checking;
    const char* refusal_hint = "";  // what else the command could be asked to do
};

// Fills gathered and returns exit_good; refuses a tree that the mode does
// not take with the findings of check on report and a line on err
// (exit_refused); exit_io when a record cannot be read.  findings gets the
// check's findings (not for a salvage).
int gather_records(tree_reader& reader, const char* file, const gathering& how, FILE* report,
                   FILE* err, gathered_tree& gathered, tree_findings& findings);

// A salvage's lines (with verbose, one per event, 'OFFSET: text', in file
// order), then what it kept and dropped, by kind.
void print_salvage_report(const gathered_tree& gathered, bool verbose, FILE* report);

// Whether a salvage of a file of this length drops any record or byte (a
// file shorter than a record is an empty tree, and drops nothing).
bool salvage_drops(const gathered_tree& gathered, uint64_t length);
