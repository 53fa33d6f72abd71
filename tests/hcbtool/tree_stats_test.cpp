// SPDX-License-Identifier: MIT
// Depth figures and the grouping of the depth histogram.
#include <gtest/gtest.h>

#include "temp_tree.h"
#include "tree_stats.h"

namespace {

tree_stats stats_of(const std::string& bytes) {
    temp_tree file(bytes);
    tree_reader reader;
    EXPECT_TRUE(reader.open(file.path()));
    return gather_stats(reader);
}

TEST(TreeStats, SampleTreeHasThreeLevels) {
    tree_stats stats = stats_of(sample_tree());
    EXPECT_EQ(stats.records_at_depth, (std::vector<uint64_t>{1, 2, 1}));
    EXPECT_EQ(stats.max_depth(), 3u);
    EXPECT_DOUBLE_EQ(stats.average_depth(), 2.0);
}

TEST(TreeStats, AChainIsAsDeepAsItIsLong) {
    tree_stats stats = stats_of(chain(50, true));
    EXPECT_EQ(stats.max_depth(), 50u);
    EXPECT_DOUBLE_EQ(stats.average_depth(), 25.5);
}

TEST(TreeStats, AnEmptyTreeHasNoDepth) {
    tree_stats stats = stats_of(std::string());
    EXPECT_EQ(stats.max_depth(), 0u);
    EXPECT_DOUBLE_EQ(stats.average_depth(), 0.0);
}

struct histogram_case {
    const char* name;
    std::vector<uint64_t> records_at_depth;
    uint32_t max_rows;
    std::vector<histogram_row> expected;
};

void PrintTo(const histogram_case& c, std::ostream* out) { *out << c.name; }

bool operator==(const histogram_row& a, const histogram_row& b) {
    return a.first_depth == b.first_depth && a.last_depth == b.last_depth && a.records == b.records;
}

const histogram_case histogram_cases[] = {
    {"one_row_per_depth", {1, 2, 1}, 20, {{1, 1, 1}, {2, 2, 2}, {3, 3, 1}}},
    {"exactly_as_many_depths_as_rows",
     {1, 1, 1, 1},
     4,
     {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, 1}}},
    {"grouped_in_pairs", {1, 2, 4, 8, 3}, 3, {{1, 2, 3}, {3, 4, 12}, {5, 5, 3}}},
    {"empty", {}, 20, {}},
};

class HistogramTable : public testing::TestWithParam<histogram_case> {};

TEST_P(HistogramTable, GroupsDepthsIntoRows) {
    const histogram_case& c = GetParam();
    std::vector<histogram_row> rows = depth_histogram(c.records_at_depth, c.max_rows);
    ASSERT_EQ(rows.size(), c.expected.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(rows[i] == c.expected[i]) << "row " << i;
}

INSTANTIATE_TEST_SUITE_P(Shapes, HistogramTable, testing::ValuesIn(histogram_cases),
                         [](const testing::TestParamInfo<histogram_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
