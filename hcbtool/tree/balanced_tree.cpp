// SPDX-License-Identifier: MIT
// Laying sorted records out as a complete binary tree in level order.
#include "balanced_tree.h"

#include <string.h>

#include "byte_order.h"

namespace {

int32_t link_to(uint64_t index, uint64_t records) {
    return index < records ? int32_t(index * hcb_record_size) : hcb_no_link;
}

}  // namespace

std::vector<uint8_t> balanced_tree_bytes(const std::vector<kept_record>& records) {
    uint64_t n = records.size();
    std::vector<uint8_t> bytes(n * hcb_record_size);
    // An in-order walk of the shape's indexes hands out the sorted records.
    std::vector<uint64_t> stack;
    uint64_t next = 0;
    uint64_t index = 0;
    while (index < n || !stack.empty()) {
        while (index < n) {
            stack.push_back(index);
            index = 2 * index + 1;
        }
        index = stack.back();
        stack.pop_back();
        uint8_t* raw = bytes.data() + index * hcb_record_size;
        memcpy(raw, records[next++].bytes, kept_bytes);
        write_le32(raw + hcb_left_at, link_to(2 * index + 1, n));
        write_le32(raw + hcb_right_at, link_to(2 * index + 2, n));
        index = 2 * index + 2;
    }
    return bytes;
}

uint32_t balanced_max_depth(uint64_t records) {
    uint32_t depth = 0;
    while ((uint64_t(1) << depth) - 1 < records) ++depth;
    return depth;
}

uint64_t balanced_depth_sum(uint64_t records) {
    uint64_t sum = 0;
    uint64_t level_start = 0;
    for (uint32_t depth = 1; level_start < records; ++depth) {
        uint64_t level_size = uint64_t(1) << (depth - 1);
        uint64_t on_level = records - level_start < level_size ? records - level_start : level_size;
        sum += on_level * depth;
        level_start += level_size;
    }
    return sum;
}
