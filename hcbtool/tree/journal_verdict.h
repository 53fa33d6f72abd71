// SPDX-License-Identifier: MIT
// What veltrim's journal beside a tree means for hcbtool: the one place
// that decides it, for every command, by the journal's own belonging test
// (converter/hcb/journal_format.h), the one veltrim's recovery applies.
#pragma once

#include <stdint.h>

#include "tree_beside.h"
#include "tree_findings.h"
#include "tree_reader.h"

enum class journal_meaning {
    none,             // no journal: the tree on disk is the whole tree
    pending,          // a stopped run's journal that belongs to the tree:
                      // veltrim's next run makes its writes and takes back the
                      // run's records; a reading command reads the tree as it
                      // stands, with a warning; a rebuild is refused
    foreign,          // a journal that does not belong to the tree (a restored
                      // backup, another tree, the format of earlier builds):
                      // veltrim refuses to run until it is deleted; the tree is
                      // read as it stands, a rebuild is refused
    holds_no_writes,  // cut short before its commit, or a marker alone of
                      // another tree: veltrim's next run removes it; a rebuild
                      // is refused until then
    unreadable,       // a file under its name that cannot be read, or a tree
                      // that cannot be read to judge it: a rebuild is refused
    not_a_journal,    // a directory, FIFO or the like under its name: it holds
                      // no writes, but veltrim cannot run until it is removed
};

struct journal_verdict {
    journal_meaning meaning = journal_meaning::none;
    beside_file journal;
    bool old_format = false;  // foreign: written in the format of earlier builds
    uint32_t entries = 0;     // pending: the writes it holds (0: a marker alone)
    // Unreachable records from this offset on were left by the stopped run
    // whose journal this is (check_options::stopped_run_from): its marker,
    // the tree's length where the run began to append.
    uint64_t stopped_run_from = no_offset;
};

// Under the tree's lock, with tree open on the locked file.  list_present:
// whether the list veltrim's next run merges again is there (list_beside),
// without which a write overwritten since leaves the journal foreign.
journal_verdict judge_journal(const beside_file& journal, tree_reader& tree, bool list_present);

// Whether a rebuild must wait: any journal but none, or one that is no file.
bool journal_blocks_rebuild(const journal_verdict& verdict);
