// SPDX-License-Identifier: MIT
// The balanced tree a rebuild writes: the complete binary tree of n
// records in level order (children of index i at 2i+1 and 2i+2), the
// records in key order placed in-order over that shape.
#pragma once

#include <stdint.h>

#include <vector>

#include "tree_records.h"

// The file's bytes: each record's first 15 bytes as kept, its links
// computed.  records must be in key order.
std::vector<uint8_t> balanced_tree_bytes(const std::vector<kept_record>& records);

// The depths of that shape for n records: the sum over all records (the
// root at depth 1) and the greatest, ceil(log2(n+1)).
uint64_t balanced_depth_sum(uint64_t records);
uint32_t balanced_max_depth(uint64_t records);
