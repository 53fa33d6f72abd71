// SPDX-License-Identifier: MIT
// The counts that the documents quote.  A test that computes one calls
// record_figure with its key: the count goes into this build's file of
// counts (one key a count, written under a lock, as ctest runs tests side
// by side).  It never fails the test: a count that changes with the code is
// no fault of the code.  figures.counts then compares the build's counts
// with the committed tests/reliability/figures.json, which the documents
// quote (docs/figures.md).
#pragma once

#include <string>

void record_figure(const std::string& key, long long count);

// The build a key belongs to, for the tests built twice: "small_tree" with
// the tree store's memory a few records large, "host" with its real sizes.
inline std::string figure_variant() {
#ifdef KORVALD_SMALL_TREE_MEMORY
    return "small_tree";
#else
    return "host";
#endif
}
