// SPDX-License-Identifier: MIT
// The counts that the documents quote, checked against the committed file
// tests/reliability/figures.json (one key a count).  A test that computes a
// count calls check_figure with its key: a count that differs from the file
// fails the test with the key, both values and the command that writes the
// file anew.  With KORVALD_UPDATE_FIGURES=1 in the environment the test
// writes its count into the file instead (under a lock: ctest runs tests
// side by side), and tests/figures/check_figures.py then carries the file's
// counts into the documents.
#pragma once

#include <string>

void check_figure(const std::string& key, long long count);

// The build a key belongs to, for the tests built twice: "small_tree" with
// the tree store's memory a few records large, "host" with its real sizes.
inline std::string figure_variant() {
#ifdef KORVALD_SMALL_TREE_MEMORY
    return "small_tree";
#else
    return "host";
#endif
}
