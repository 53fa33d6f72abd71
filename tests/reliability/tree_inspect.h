// SPDX-License-Identifier: MIT
// Looking at a tree file the way the reliability tests need: the shared
// checker's findings, and the records its walk reaches, by callsign.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "list_model.h"
#include "tree_findings.h"

struct tree_entry {
    uint8_t status = 0;
    std::string bbs;
};

struct tree_view {
    tree_findings findings;
    std::map<std::string, tree_entry> records;  // every reached record, by call
    std::vector<uint64_t> reached;              // the offsets of the reached records
    // Where the unreachable records a stopped run's journal ascribes to it
    // begin (its marker), or no_offset.
    uint64_t stopped_run_from = no_offset;
};

// The tree file, with the journal hcbtool finds beside it; or the tree's
// bytes, with the journal's bytes when there is one (list_present: the
// list the stopped run merged is there to be merged again).  The
// unreachable records that a stopped run's journal ascribes to that run
// are counted apart, no problem (tree_check.h).
tree_view inspect_tree_file(const std::string& path);
tree_view inspect_tree_bytes(const std::string& bytes, const std::string* journal = nullptr,
                             bool list_present = true);

// What a list may leave behind in a tree: every (callsign, BBS) pair that
// any of its entries gives, and the tree the run started from.
struct tree_bounds {
    std::map<std::string, tree_entry> before;
    std::map<std::string, std::vector<std::string>> list_bbs;
    // Records a stop may leave written but not yet linked anywhere in the
    // file: one where each record is linked as it is written; more only
    // within the gathered tail that stopped_tree_fault is given.
    uint64_t unlinked_allowed = 1;
    // The tree the run started from may hold one link to a free place (its
    // end, or a fragment there), which the format allows: that one link
    // may stay as long as nothing is written there.
    free_place_link found_free_link;
};

// The link to a free place of the tree as found, for tree_bounds and
// final_tree_fault; none when it has none.
free_place_link free_link_of(const std::string& tree_bytes);

// Empty when the tree is one that a run stopped at any point may leave:
// sound by the shared checker but for its unlinked records, no link to a free
// place at the end of the file (the new record is written before its parent's
// link) but the one the tree was found with, at most unlinked_allowed
// unlinked records, and
// holding only the records it started with and entries of the list.
// Otherwise a description of what is wrong.
//
// A layer that writes new records in blocks of up to gathered_block bytes,
// each before the links to it, may leave a stopped block's records unlinked:
// any number of them then, but only within the last gathered_block bytes.
std::string stopped_tree_fault(const tree_view& tree, const tree_bounds& bounds,
                               uint64_t gathered_block = 0);

// How far from the end of the file the tree store may leave unlinked
// records: it writes the links to new records at the latest once a
// megabyte of them is on disk, and new records go out in blocks of up to
// 64 KiB.
#ifdef KORVALD_SMALL_TREE_MEMORY
constexpr uint64_t store_unlinked_tail = 200 + 3 * 23;  // the build for the tests
#else
constexpr uint64_t store_unlinked_tail = (1024 + 64) * 1024;
#endif

// The tree a completed run must leave: sound by the shared checker but for
// the unlinked records a stopped run before it may have left (torn ones
// among them), the records it started with, and
// every callsign of the merged entries with the BBS of its last entry
// (a record whose status is not 0 keeps its BBS); no link to a free place
// but found_free_link, the one of the tree as found.  Empty when it matches.
std::string final_tree_fault(const tree_view& tree, const std::map<std::string, tree_entry>& before,
                             const std::vector<list_model::entry>& merged,
                             const free_place_link& found_free_link = free_place_link());
