// SPDX-License-Identifier: MIT
// Insertion into the tree file: the sample list of docs/format.md, merges into existing
// trees, free places at the end, the order of writes, and damaged files.
// Expected bytes are built field by field (tree_bytes.h), not by the encoder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hcb_insert.h"
#include "memory_platform.h"
#include "tree_bytes.h"
#include "tree_store.h"

namespace {

using memory_platform::current;

class TreeInsert : public testing::Test {
protected:
    void SetUp() override { memory_platform::reset(); }

    void start_with(const std::string& bytes) { current().files["KORVALD.HCB"].bytes = bytes; }

    insert_result insert(const char* call, const char* bbs) {
        if (tree_ == platform::no_handle) {
            tree_ = platform::open_tree();
            EXPECT_TRUE(tree_store::attach(tree_, 100));
        }
        return hcb_insert(call, bbs, &count_);
    }

    // The file as written, once the tree store has written what it holds.
    const std::string& tree() {
        tree_store::flush();
        return current().files["KORVALD.HCB"].bytes;
    }

    platform::handle tree_ = platform::no_handle;
    uint32_t count_ = 0;
};

TEST_F(TreeInsert, SampleListGivesTheSampleTree) {
    EXPECT_EQ(insert("KILO", "HUB1"), insert_result::appended);
    EXPECT_EQ(insert("ECHO", "HUB2"), insert_result::appended);
    EXPECT_EQ(insert("TANGO", "HUB1"), insert_result::appended);
    EXPECT_EQ(insert("ECHO", "HUB3"), insert_result::updated);
    EXPECT_EQ(insert("GOLF", "HUB1"), insert_result::appended);
    EXPECT_EQ(insert("TANGO", "HUB1"), insert_result::unchanged);
    EXPECT_EQ(tree(), sample_tree());
    EXPECT_EQ(count_, 4u);
}

// The marker first, then the new record (the first at the tree's end, so
// synced alone), then the parent's new link in the journal and the journal
// synced, and only then the link in the parent: its links alone.
TEST_F(TreeInsert, NewRecordIsWrittenBeforeItsParentsLink) {
    start_with(record_bytes("KILO", "HUB1"));
    insert("ECHO", "HUB2");
    tree_store::flush();
    std::vector<std::string> steps;
    for (const std::string& line : current().log) {
        bool tree_write = line.rfind("write KORVALD.HCB", 0) == 0;
        if (tree_write || line == "sync KORVALD.HCB" || line == "sync KORVALD.HCJ")
            steps.push_back(line);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"sync KORVALD.HCJ", "write KORVALD.HCB @23 23",
                                               "sync KORVALD.HCB", "sync KORVALD.HCJ",
                                               "write KORVALD.HCB @15 8"}));
}

TEST_F(TreeInsert, MatchWritesNothing) {
    start_with(sample_tree());
    EXPECT_EQ(insert("golf", "HUB1"), insert_result::unchanged);
    tree_store::flush();
    EXPECT_TRUE(current().log.empty());
}

struct merge_case {
    const char* name;
    std::string before;
    const char* call;
    const char* bbs;
    insert_result result;
    std::string after;
    uint32_t count;
};

class TreeMerge : public TreeInsert, public testing::WithParamInterface<merge_case> {};

TEST_P(TreeMerge, MergesIntoExistingFile) {
    const merge_case& c = GetParam();
    start_with(c.before);
    EXPECT_EQ(insert(c.call, c.bbs), c.result);
    EXPECT_EQ(tree(), c.after);
    EXPECT_EQ(count_, c.count);
}

std::string with_fragment(const std::string& tree, size_t fragment) {
    return tree + std::string(fragment, '\x5A');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TreeMerge,
    testing::Values(
        merge_case{"empty_file_gets_root", "", "KILO", "HUB1", insert_result::appended,
                   record_bytes("KILO", "HUB1"), 1},
        merge_case{"short_file_overwritten_by_root", std::string(22, '\xEE'), "KILO", "HUB1",
                   insert_result::appended, record_bytes("KILO", "HUB1"), 1},
        merge_case{"one_byte_file_overwritten", "\x01", "A", "", insert_result::appended,
                   record_bytes("A", ""), 1},
        merge_case{"fragment_stays_new_record_after_it",
                   with_fragment(record_bytes("KILO", "HUB1"), 5), "TANGO", "HUB1",
                   insert_result::appended,
                   record_bytes("KILO", "HUB1", -1, 28) + std::string(5, '\x5A') +
                       record_bytes("TANGO", "HUB1"),
                   1},
        merge_case{"link_to_end_of_file_is_free_place", record_bytes("KILO", "HUB1", 23, -1),
                   "ECHO", "HUB2", insert_result::appended,
                   record_bytes("KILO", "HUB1", 23, -1) + record_bytes("ECHO", "HUB2"), 1},
        merge_case{"link_into_fragment_is_a_free_place",
                   record_bytes("KILO", "HUB1", -1, 23) + std::string(9, '\x5A'), "TANGO", "HUB1",
                   insert_result::appended,
                   record_bytes("KILO", "HUB1", -1, 23) + record_bytes("TANGO", "HUB1"), 1},
        // The format cannot tell this from an interrupted write's fragment:
        // the new record goes over the last record's tail.
        merge_case{
            "link_into_last_record_overwrites_its_tail",
            record_bytes("KILO", "HUB1", -1, 30) + record_bytes("ZULU", "HUB9"), "TANGO", "HUB1",
            insert_result::appended,
            (record_bytes("KILO", "HUB1", -1, 30) + record_bytes("ZULU", "HUB9")).substr(0, 30) +
                record_bytes("TANGO", "HUB1"),
            1},
        merge_case{"other_bbs_rewrites_in_place", record_bytes("KILO", "HUB1", 5, 7), "KILO",
                   "HUB2", insert_result::updated, record_bytes("KILO", "HUB2", 5, 7), 0},
        merge_case{"empty_bbs_clears_field", record_bytes("KILO", "HUB1"), "KILO", "",
                   insert_result::updated, record_bytes("KILO", ""), 0},
        merge_case{"shorter_bbs_leaves_no_trace", record_bytes("KILO", "LONGHU"), "KILO", "AB",
                   insert_result::updated, record_bytes("KILO", "AB"), 0},
        merge_case{"status_set_protects_bbs", record_bytes(3, "KILO", "HUB1", -1, -1), "KILO",
                   "HUB2", insert_result::unchanged, record_bytes(3, "KILO", "HUB1", -1, -1), 0},
        merge_case{"status_set_still_takes_a_link", record_bytes(3, "KILO", "HUB1", -1, -1), "ECHO",
                   "HUB2", insert_result::appended,
                   record_bytes(3, "KILO", "HUB1", 23, -1) + record_bytes("ECHO", "HUB2"), 1},
        merge_case{"stored_small_letters_match", record_bytes("Kilo", "HUB1"), "KILO", "HUB1",
                   insert_result::unchanged, record_bytes("Kilo", "HUB1"), 0},
        merge_case{"stored_small_letters_rewritten_on_update", record_bytes("Kilo", "HUB1"), "KILO",
                   "HUB2", insert_result::updated, record_bytes("KILO", "HUB2"), 0},
        merge_case{"bbs_case_counts", record_bytes("KILO", "hub1"), "KILO", "HUB1",
                   insert_result::updated, record_bytes("KILO", "HUB1"), 0},
        merge_case{"prefix_goes_left", record_bytes("ABC", "X"), "AB", "Y", insert_result::appended,
                   record_bytes("ABC", "X", 23, -1) + record_bytes("AB", "Y"), 1},
        merge_case{"longer_goes_right", record_bytes("AB", "X"), "ABC", "Y",
                   insert_result::appended,
                   record_bytes("AB", "X", -1, 23) + record_bytes("ABC", "Y"), 1},
        merge_case{"six_characters_fill_field", "", "A1B2C3", "4D5E6F", insert_result::appended,
                   record_bytes("A1B2C3", "4D5E6F"), 1}),
    [](const testing::TestParamInfo<merge_case>& info) { return info.param.name; });

TEST_F(TreeInsert, UpdateKeepsBytesBehindTheCallTerminator) {
    std::string before = record_bytes("Kilo", "HUB1");
    before[6] = 'Q';  // garbage behind the call's zero
    start_with(before);
    insert("KILO", "HUB2");
    std::string expected = record_bytes("KILO", "HUB2");
    expected[6] = 'Q';
    EXPECT_EQ(tree(), expected);
}

TEST_F(TreeInsert, StatusParentIsWrittenBackByteForByte) {
    std::string before = record_bytes(0x41, "KILO", "HUB1", -1, -1);
    before[7] = 'Z';   // call field: "KILO\0\0Z"
    before[14] = 'W';  // bbs field: "HUB1\0\0W"
    start_with(before);
    insert("TANGO", "");
    std::string parent = before;
    parent.replace(19, 4, std::string("\x17\0\0\0", 4));
    EXPECT_EQ(tree().substr(0, 23), parent);
}

struct damage_case {
    const char* name;
    std::string tree;
    const char* call;
};

class DamagedTree : public TreeInsert, public testing::WithParamInterface<damage_case> {};

TEST_P(DamagedTree, IsReportedAndNothingIsWritten) {
    const damage_case& c = GetParam();
    start_with(c.tree);
    EXPECT_EQ(insert(c.call, "HUB1"), insert_result::damaged);
    EXPECT_EQ(tree(), c.tree);
}

std::string unterminated_call() {
    std::string bytes = record_bytes("KILO", "HUB1");
    bytes.replace(1, 7, "ABCDEFG");
    return bytes;
}

std::string unterminated_bbs() {
    std::string bytes = record_bytes("KILO", "HUB1");
    bytes.replace(8, 7, "ABCDEFG");
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedTree,
    testing::Values(
        damage_case{"self_cycle", record_bytes("KILO", "HUB1", 0, 0), "ECHO"},
        damage_case{"two_record_cycle",
                    record_bytes("KILO", "HUB1", 23, -1) + record_bytes("ECHO", "HUB1", -1, 0),
                    "GOLF"},
        damage_case{"negative_link", record_bytes("KILO", "HUB1", -2, -1), "ECHO"},
        damage_case{"link_one_past_the_end", record_bytes("KILO", "HUB1", 24, -1), "ECHO"},
        damage_case{"link_a_gigabyte_past_the_end", record_bytes("KILO", "HUB1", -1, 0x40000000),
                    "TANGO"},
        damage_case{"link_past_the_end_deeper",
                    record_bytes("KILO", "HUB1", 23, -1) + record_bytes("ECHO", "HUB1", 47, -1),
                    "ALFA"},
        damage_case{"most_negative_link", record_bytes("KILO", "HUB1", INT32_MIN, -1), "ECHO"},
        damage_case{"call_without_zero", unterminated_call(), "ECHO"},
        damage_case{"bbs_without_zero", unterminated_bbs(), "ECHO"},
        damage_case{"bad_record_deeper", record_bytes("KILO", "HUB1", 23, -1) + unterminated_bbs(),
                    "ECHO"}),
    [](const testing::TestParamInfo<damage_case>& info) { return info.param.name; });

TEST_F(TreeInsert, FailedAppendLeavesNoLinkToIt) {
    start_with(record_bytes("KILO", "HUB1"));
    current().faults.disk_capacity = 23;
    // The new record waits in the store's block: the write that fails is
    // the one that takes it to the file.
    insert_result inserted = insert("ECHO", "HUB2");
    EXPECT_TRUE(inserted == insert_result::write_failed || !tree_store::finish());
    EXPECT_EQ(tree(), record_bytes("KILO", "HUB1"));
}

TEST_F(TreeInsert, ReadErrorIsNotAFreePlace) {
    start_with(record_bytes("KILO", "HUB1"));
    current().tree_memory_bytes = 0;  // every read of a record reaches the file
    ASSERT_TRUE(tree_store::attach(platform::open_tree(), 100));
    memory_platform::fail_nth(memory_platform::call::read, 1);
    EXPECT_EQ(hcb_insert("ECHO", "HUB2", &count_), insert_result::read_failed);
    EXPECT_EQ(this->tree(), record_bytes("KILO", "HUB1"));
}

}  // namespace
