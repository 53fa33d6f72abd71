// SPDX-License-Identifier: MIT
// What veltrim's journal beside a tree means for hcbtool: the one place
// that decides it, for every command.
#pragma once

#include <stdint.h>

#include "tree_beside.h"
#include "tree_findings.h"
#include "tree_reader.h"

enum class journal_meaning {
    none,           // no journal: the tree on disk is the whole tree
    pending,        // writes that veltrim's next run completes: a reading
                    // command reads the tree with a warning, a rebuild is refused
    not_a_journal,  // a directory, FIFO or the like under its name: it holds
                    // no writes, but veltrim cannot run until it is removed
};

struct journal_verdict {
    journal_meaning meaning = journal_meaning::none;
    beside_file journal;
    // Unreachable records from this offset on were left by the stopped run
    // whose journal this is (check_options::stopped_run_from).
    uint64_t stopped_run_from = no_offset;
};

// Under the tree's lock, with tree open on the locked file.
journal_verdict judge_journal(const beside_file& journal, tree_reader& tree);
