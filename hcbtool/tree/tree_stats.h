// SPDX-License-Identifier: MIT
// The shape of a tree: how many records lie at each depth.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "tree_check.h"
#include "tree_findings.h"
#include "tree_reader.h"

struct tree_stats {
    tree_findings findings;
    std::vector<uint64_t> records_at_depth;  // index 0: depth 1, the root
    uint64_t depth_sum = 0;

    uint32_t max_depth() const { return uint32_t(records_at_depth.size()); }
    double average_depth() const;
};

// One check of the file, counting reached records by depth on the way.
tree_stats gather_stats(tree_reader& reader, const check_options& options = check_options());

struct histogram_row {
    uint32_t first_depth;
    uint32_t last_depth;
    uint64_t records;
};

// Depths grouped into at most max_rows rows of equal width.
std::vector<histogram_row> depth_histogram(const std::vector<uint64_t>& records_at_depth,
                                           uint32_t max_rows);
