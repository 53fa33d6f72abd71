// SPDX-License-Identifier: MIT
// Depth counts gathered while the check walks the tree.
#include "tree_stats.h"

#include "tree_check.h"

namespace {

class depth_counter : public tree_listener {
public:
    explicit depth_counter(tree_stats& counted) : stats(counted) {}

    void on_record(uint64_t, const hcb_record&, uint32_t depth) override {
        if (stats.records_at_depth.size() < depth) stats.records_at_depth.resize(depth, 0);
        ++stats.records_at_depth[depth - 1];
        stats.depth_sum += depth;
    }

private:
    tree_stats& stats;
};

}  // namespace

double tree_stats::average_depth() const {
    if (findings.reachable_records == 0) return 0.0;
    return double(depth_sum) / double(findings.reachable_records);
}

tree_stats gather_stats(tree_reader& reader, const check_options& options) {
    tree_stats stats;
    depth_counter counter(stats);
    stats.findings = check_tree(reader, &counter, options);
    return stats;
}

std::vector<histogram_row> depth_histogram(const std::vector<uint64_t>& records_at_depth,
                                           uint32_t max_rows) {
    std::vector<histogram_row> rows;
    uint32_t depths = uint32_t(records_at_depth.size());
    if (depths == 0 || max_rows == 0) return rows;
    uint32_t width = (depths + max_rows - 1) / max_rows;
    for (uint32_t first = 1; first <= depths; first += width) {
        histogram_row row;
        row.first_depth = first;
        row.last_depth = first + width - 1 < depths ? first + width - 1 : depths;
        row.records = 0;
        for (uint32_t depth = row.first_depth; depth <= row.last_depth; ++depth) {
            row.records += records_at_depth[depth - 1];
        }
        rows.push_back(row);
    }
    return rows;
}
