// SPDX-License-Identifier: MIT
// Small, independent views of the two station files for the host-only
// end-to-end tests: lists of generated entries, the order that the passes
// give an already normalised list, and a walk over a tree file's bytes.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace e2e {

// count distinct callsigns, in sorted order: A0000, A0001, ... (base 36).
std::vector<std::string> numbered_calls(uint32_t count);

// The list file of the given entry lines, each ending in CR LF.
std::string list_of(const std::vector<std::string>& lines);

// The entries "call @ HUB1" of numbered_calls(count), in sorted order.
std::vector<std::string> numbered_entries(uint32_t count);

// The order that one pass gives lines that are already kept texts.
std::vector<std::string> after_one_pass(const std::vector<std::string>& lines);
std::vector<std::string> after_passes(std::vector<std::string> lines, int passes);

// What a walk over the tree from the record at offset 0 finds.
struct tree_walk {
    std::vector<std::string> calls;  // in key order
    uint32_t max_depth = 0;
    double mean_depth = 0;
    bool sound = true;  // no link outside the file, no cycle
};
tree_walk walk_tree(const std::string& bytes);

// What is wrong with a tree that should hold the count numbered calls, one
// record each, in a sound tree; "" when nothing is.
std::string numbered_tree_fault(const std::string& bytes, uint32_t count);

// The BBS stored for a callsign, or "?" when the tree does not hold it.
std::string bbs_of(const std::string& tree, const std::string& call);

}  // namespace e2e
