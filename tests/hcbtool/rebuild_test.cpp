// SPDX-License-Identifier: MIT
// rebuild over grown trees: the shape it must write, the records it must
// keep byte for byte, the same bytes for a second rebuild, and trees it
// must refuse.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <random>

#include "beside_names.h"
#include "commands.h"
#include "grown_tree.h"
#include "station.h"
#include "temp_tree.h"
#include "tree_check.h"
#include "tree_lookup.h"
#include "tree_replace.h"
#include "tree_stats.h"

namespace {

struct rebuilt {
    int code;
    std::string out, err;
};

rebuilt rebuild(const char* path, const rebuild_options& options = rebuild_options()) {
    char *out_text = nullptr, *err_text = nullptr;
    size_t out_size = 0, err_size = 0;
    FILE* out = open_memstream(&out_text, &out_size);
    FILE* err = open_memstream(&err_text, &err_size);
    replace_calls calls;
    int code = rebuild_tree(path, options, calls, out, err);
    fclose(out);
    fclose(err);
    rebuilt result{code, out_text, err_text};
    free(out_text);
    free(err_text);
    return result;
}

// The complete tree in level order: index i's children at 2i+1 and 2i+2.
void expect_level_order_shape(const std::string& bytes) {
    size_t n = bytes.size() / tree_layout::record_size;
    ASSERT_EQ(bytes.size(), n * tree_layout::record_size);
    for (size_t i = 0; i < n; ++i) {
        size_t at = i * tree_layout::record_size;
        int32_t left = 2 * i + 1 < n ? int32_t((2 * i + 1) * tree_layout::record_size) : -1;
        int32_t right = 2 * i + 2 < n ? int32_t((2 * i + 2) * tree_layout::record_size) : -1;
        ASSERT_EQ(link_at(bytes, at + tree_layout::left_at), left) << "record " << i;
        ASSERT_EQ(link_at(bytes, at + tree_layout::right_at), right) << "record " << i;
    }
}

// In-order over that shape the keys rise strictly.
void in_order(const std::string& bytes, size_t i, size_t n, std::vector<std::string>& calls) {
    if (i >= n) return;
    in_order(bytes, 2 * i + 1, n, calls);
    std::string field = bytes.substr(i * tree_layout::record_size + 1, 7);
    calls.push_back(field.substr(0, field.find('\0')));
    in_order(bytes, 2 * i + 2, n, calls);
}

struct grown_case {
    const char* name;
    uint32_t records;
    grown_order order;
};

const grown_case grown_cases[] = {
    {"empty", 0, grown_order::random},
    {"one", 1, grown_order::random},
    {"two", 2, grown_order::sorted},
    {"three_reversed", 3, grown_order::reversed},
    {"full_levels", 127, grown_order::random},
    {"random", 1000, grown_order::random},
    {"sorted_chain", 600, grown_order::sorted},
    {"reversed_chain", 601, grown_order::reversed},
};

class RebuildGrown : public testing::TestWithParam<grown_case> {};

TEST_P(RebuildGrown, KeepsEveryRecordInTheCompleteShapeAndRebuildsToTheSameBytes) {
    const grown_case& c = GetParam();
    std::string old_bytes = grown_tree(random_entries(c.records, c.order, c.records + 7));
    temp_tree file(old_bytes);
    ASSERT_EQ(chmod(file.path(), 0640), 0);
    rebuilt first = rebuild(file.path());
    ASSERT_EQ(first.code, 0) << first.err;
    std::string bytes = read_file(file.path());

    EXPECT_EQ(record_heads(bytes), record_heads(old_bytes));
    expect_level_order_shape(bytes);
    std::vector<std::string> calls;
    in_order(bytes, 0, c.records, calls);
    for (size_t i = 1; i < calls.size(); ++i) EXPECT_LT(calls[i - 1], calls[i]);
    EXPECT_TRUE(check_tree_file(file.path()).sound());
    tree_reader reader;
    ASSERT_TRUE(reader.open(file.path()));
    for (const auto& head : record_heads(old_bytes)) {
        lookup_result found = lookup_call(reader, head.first.c_str());
        ASSERT_EQ(found.status, lookup_status::found) << head.first;
        EXPECT_EQ(bytes.substr(found.offset, 15), head.second);
    }
    EXPECT_EQ(file_mode(file.path()) & 07777, 0640u);
    uint32_t levels = c.records == 0 ? 0 : uint32_t(ceil(log2(double(c.records) + 1)));
    EXPECT_NE(first.out.find("depth after: average"), std::string::npos);
    EXPECT_NE(first.out.find("maximum " + std::to_string(levels) + "\n"), std::string::npos)
        << first.out;

    rebuilt second = rebuild(file.path());
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(read_file(file.path()), bytes);
    EXPECT_FALSE(exists(beside_names::temporary(file.path())));
}

INSTANTIATE_TEST_SUITE_P(Trees, RebuildGrown, testing::ValuesIn(grown_cases),
                         [](const testing::TestParamInfo<grown_case>& info) {
                             return std::string(info.param.name);
                         });

// What a plain rebuild may drop: an older copy of a key the tree holds and
// a trailing fragment, counted (exit 0).  A record that no search finds it
// refuses to drop (exit 4, the file unchanged) unless --drop-unreachable
// (exit 5: dropped as asked).
TEST(RebuildDrops, WhatNoSearchFindsOnlyWhenAsked) {
    std::string harmless = sample_tree();
    append(harmless, record_bytes("golf", "HUB9"));
    append(harmless, std::string(5, 'x'));
    temp_tree file(harmless);
    rebuilt result = rebuild(file.path());
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(read_file(file.path()).size(), 4 * tree_layout::record_size);
    EXPECT_EQ(record_heads(read_file(file.path())).at("GOLF").substr(8, 4), "HUB1");
    EXPECT_NE(result.out.find("records: 4 kept, 1 dropped"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("bytes: 120 before, 92 after (28 dropped)"), std::string::npos)
        << result.out;

    std::string lost = sample_tree();
    append(lost, record_bytes("LOST", "HUB9"));
    temp_tree other(lost);
    rebuilt refused = rebuild(other.path());
    EXPECT_EQ(refused.code, 4);
    EXPECT_EQ(read_file(other.path()), lost);
    EXPECT_NE(refused.out.find("92: key LOST: a record that no link reaches and no search finds"),
              std::string::npos)
        << refused.out;
    EXPECT_NE(refused.err.find("--salvage keeps them, --drop-unreachable drops them"),
              std::string::npos)
        << refused.err;
    rebuild_options dropping;
    dropping.drop_unreachable = true;
    rebuilt dropped = rebuild(other.path(), dropping);
    EXPECT_EQ(dropped.code, 5) << dropped.err;
    EXPECT_EQ(record_heads(read_file(other.path())).count("LOST"), 0u);
    EXPECT_NE(dropped.out.find("records: 4 kept, 1 dropped"), std::string::npos) << dropped.out;
}

// The depths the report prints are those of the trees before and after, as
// the check's walk measures them, whether the records are gathered by that
// walk or by salvage's; at 2^k - 1 and 2^k records the least depth steps up.
TEST(RebuildDepths, ThePrintedDepthsAreTheTrees) {
    for (uint32_t records : {1u, 2u, 3u, 4u, 7u, 8u, 15u, 16u, 31u, 32u, 64u, 100u, 128u})
        for (bool salvage : {false, true}) {
            SCOPED_TRACE(std::to_string(records) + " records" + (salvage ? ", salvaged" : ""));
            std::vector<grown_entry> entries;
            for (uint32_t i = 0; i < records; ++i)
                entries.push_back({0, "C" + std::to_string(i), "HUB"});
            std::shuffle(entries.begin(), entries.end(), std::mt19937(records));
            std::string before = grown_tree(entries);
            ASSERT_EQ(before.size(), records * tree_layout::record_size);
            temp_tree file(before);
            tree_reader old_reader;
            ASSERT_TRUE(old_reader.open(file.path()));
            tree_stats old_stats = gather_stats(old_reader);
            rebuild_options options;
            options.salvage = salvage;
            rebuilt result = rebuild(file.path(), options);
            ASSERT_EQ(result.code, 0) << result.err;
            tree_reader new_reader;
            ASSERT_TRUE(new_reader.open(file.path()));
            tree_stats new_stats = gather_stats(new_reader);
            char expected[200];
            snprintf(
                expected, sizeof expected,
                "depth before: average %.2f, maximum %u\ndepth after: average %.2f, maximum %u\n",
                old_stats.average_depth(), old_stats.max_depth(), new_stats.average_depth(),
                new_stats.max_depth());
            EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
        }
}

// Trees whose keys, read in order, do not rise: refused unchanged, with
// the findings of check.
struct refused_case {
    const char* name;
    std::string bytes;
};

std::vector<refused_case> refused_cases() {
    std::string equal = record_bytes("KILO", "HUB1", -1, 23);
    append(equal, record_bytes("kilo", "HUB2"));
    std::string out_of_order = record_bytes("KILO", "HUB1", 23, -1);
    append(out_of_order, record_bytes("TANGO", "HUB2"));
    std::string cycle = sample_tree();
    set_right(cycle, 46, 0);
    return {{"equal_keys_in_other_case", equal},
            {"larger_key_on_the_left", out_of_order},
            {"cycle", cycle}};
}

class RebuildRefuses : public testing::TestWithParam<refused_case> {};

TEST_P(RebuildRefuses, ADamagedTreeWithoutSalvage) {
    temp_tree file(GetParam().bytes);
    rebuilt result = rebuild(file.path());
    EXPECT_EQ(result.code, 4);
    EXPECT_NE(result.out.find("damaged:"), std::string::npos) << result.out;
    EXPECT_EQ(read_file(file.path()), GetParam().bytes);
    EXPECT_FALSE(exists(beside_names::temporary(file.path())));
}

INSTANTIATE_TEST_SUITE_P(Trees, RebuildRefuses, testing::ValuesIn(refused_cases()),
                         [](const testing::TestParamInfo<refused_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
