// SPDX-License-Identifier: MIT
// The check over small trees, each with one thing right or wrong with it.
#include <gtest/gtest.h>

#include <functional>

#include "hcb_record.h"
#include "output.h"
#include "temp_tree.h"
#include "tree_check.h"

namespace {

// Offsets of the sample tree's records (docs/format.md).
constexpr uint32_t kilo = 0, echo = 23, tango = 46, golf = 69;

struct expected_problem {
    problem_kind kind;
    uint64_t offset;
    uint64_t other;
};

struct expected_note {
    note_kind kind;
    uint64_t offset;
};

struct check_case {
    const char* name;
    std::function<std::string()> build;
    std::vector<expected_problem> problems;
    uint64_t reachable;
    uint64_t unreachable;
    uint64_t fragment_bytes;
    uint64_t first_fragment_at;
    int64_t free_link_from;  // -1: no link to a free place
    std::vector<expected_note> notes = {};
};

void PrintTo(const check_case& c, std::ostream* out) { *out << c.name; }

std::string example_with(const std::function<void(std::string&)>& change) {
    std::string bytes = sample_tree();
    change(bytes);
    return bytes;
}

const check_case check_cases[] = {
    {"empty_file", [] { return std::string(); }, {}, 0, 0, 0, 0, -1},
    {"sample_tree", sample_tree, {}, 4, 0, 0, 0, -1},
    {"shorter_than_a_record", [] { return std::string(10, 0x41); }, {}, 0, 0, 10, 0, -1},
    {"rising_chain", [] { return chain(6, true); }, {}, 6, 0, 0, 0, -1},
    {"falling_chain", [] { return chain(6, false); }, {}, 6, 0, 0, 0, -1},
    {"trailing_fragment",
     [] { return example_with([](std::string& b) { append(b, std::string(5, 0x7E)); }); },
     {},
     4,
     0,
     5,
     92,
     -1},
    {"unreachable_record_no_search_finds",
     [] {
         return example_with(
             [](std::string& b) { append(b, record_bytes("ZULU", "HUB9", -1, -1)); });
     },
     {{problem_kind::lost_record, 92, 0}},
     4,
     1,
     0,
     0,
     -1},
    {"unreachable_record_behind_one_without_a_key",
     // Whole records behind the tree: the first has an empty call, the second
     // is a lost key; the step through goes on past the first.
     [] {
         return example_with([](std::string& b) {
             append(b, record_bytes("", "", -1, -1));
             append(b, record_bytes("ZULU", "HUB9", -1, -1));
         });
     },
     {{problem_kind::lost_record, 115, 0}},
     4,
     2,
     0,
     0,
     -1},
    {"unreachable_copy_of_a_key_the_tree_holds",
     [] {
         return example_with(
             [](std::string& b) { append(b, record_bytes("golf", "HUB9", -1, -1)); });
     },
     {},
     4,
     1,
     0,
     0,
     -1},
    {"fragment_between_records",
     [] {
         // A fragment lay at the end when GOLF was appended behind it.
         std::string b = sample_tree();
         b.resize(golf);
         append(b, std::string(4, 0x33));
         append(b, record_bytes("GOLF", "HUB1", -1, -1));
         set_right(b, echo, golf + 4);
         return b;
     },
     {},
     4,
     0,
     4,
     69,
     -1},
    {"link_to_end_of_file",
     [] {
         std::string b = sample_tree();
         b.resize(golf);
         return b;
     },
     {},
     3,
     0,
     0,
     0,
     echo},
    {"status_set_excuses_fill",
     [] {
         return example_with([](std::string& b) {
             b[echo] = 7;
             set_field(b, echo, tree_layout::call_at, "ECHO\0XY");
             set_field(b, echo, tree_layout::bbs_at, "HUB3\0\0Z");
         });
     },
     {},
     4,
     0,
     0,
     0,
     -1},
    {"small_letters_in_key",
     [] {
         return example_with(
             [](std::string& b) { set_field(b, golf, tree_layout::call_at, "Golf\0\0\0"); });
     },
     {},
     4,
     0,
     0,
     0,
     -1},

    {"cycle_back_to_root",
     [] { return example_with([](std::string& b) { set_right(b, tango, 0); }); },
     {{problem_kind::cycle, tango, kilo}},
     4,
     0,
     0,
     0,
     -1},
    {"cycle_to_itself",
     [] { return example_with([](std::string& b) { set_left(b, golf, golf); }); },
     {{problem_kind::cycle, golf, golf}},
     4,
     0,
     0,
     0,
     -1},
    {"two_parents",
     [] { return example_with([](std::string& b) { set_left(b, tango, golf); }); },
     {{problem_kind::second_link, tango, golf}},
     4,
     0,
     0,
     0,
     -1},
    {"negative_link",
     [] { return example_with([](std::string& b) { set_left(b, echo, -5); }); },
     {{problem_kind::negative_link, echo, 0}},
     4,
     0,
     0,
     0,
     -1},
    {"link_past_end",
     [] { return example_with([](std::string& b) { set_left(b, tango, 500); }); },
     {{problem_kind::link_past_end, tango, 0}},
     4,
     0,
     0,
     0,
     -1},
    {"link_into_reached_record",
     [] { return example_with([](std::string& b) { set_left(b, tango, echo + 7); }); },
     {{problem_kind::link_into_record, tango, echo}},
     4,
     0,
     0,
     0,
     -1},
    {"link_into_unreached_record",
     // ECHO's right leads 4 bytes into TANGO: the bytes there read as a record
     // whose key breaks the order and whose right link points far away; the
     // root's link to TANGO then shares bytes with it.
     [] { return example_with([](std::string& b) { set_right(b, echo, tango + 4); }); },
     {{problem_kind::key_not_smaller, tango + 4, kilo},
      {problem_kind::link_past_end, tango + 4, 0},
      {problem_kind::link_into_record, kilo, tango + 4}},
     3,
     0,
     4 + 19,
     46,
     -1},
    {"link_into_trailing_fragment_is_a_free_place",
     [] {
         return example_with([](std::string& b) {
             append(b, std::string(5, 0));
             set_left(b, tango, 92);
         });
     },
     {},
     4,
     0,
     5,
     92,
     tango},
    {"link_into_last_record",
     // The descent takes this for a fragment's free place and would write a
     // record over GOLF's last 13 bytes: check names it.
     [] { return example_with([](std::string& b) { set_left(b, tango, golf + 10); }); },
     {{problem_kind::link_into_tail, tango, 13}},
     4,
     0,
     0,
     0,
     -1},
    {"two_links_to_end",
     [] {
         std::string b = sample_tree();
         b.resize(golf);
         set_left(b, tango, golf);
         return b;
     },
     {{problem_kind::second_free_link, tango, 0}},
     3,
     0,
     0,
     0,
     echo},
    {"call_without_terminator",
     [] {
         return example_with(
             [](std::string& b) { set_field(b, golf, tree_layout::call_at, "GOLFXYZ"); });
     },
     {{problem_kind::call_unterminated, golf, 0}},
     4,
     0,
     0,
     0,
     -1},
    {"bbs_without_terminator",
     [] {
         return example_with(
             [](std::string& b) { set_field(b, tango, tree_layout::bbs_at, "HUB1234"); });
     },
     {{problem_kind::bbs_unterminated, tango, 0}},
     4,
     0,
     0,
     0,
     -1},
    {"bytes_behind_call_terminator_are_a_note",
     [] {
         return example_with(
             [](std::string& b) { set_field(b, echo, tree_layout::call_at, "ECHO\0X\0"); });
     },
     {},
     4,
     0,
     0,
     0,
     -1,
     {{note_kind::call_fill, echo}}},
    {"bytes_behind_bbs_terminator_are_a_note",
     [] {
         return example_with(
             [](std::string& b) { set_field(b, kilo, tree_layout::bbs_at, "HU\0\x31\0\0\0"); });
     },
     {},
     4,
     0,
     0,
     0,
     -1,
     {{note_kind::bbs_fill, kilo}}},
    {"seventh_byte_behind_bbs_terminator_is_a_note",
     [] {
         return example_with(
             [](std::string& b) { set_field(b, golf, tree_layout::bbs_at, "HUB1\0\0Z"); });
     },
     {},
     4,
     0,
     0,
     0,
     -1,
     {{note_kind::bbs_fill, golf}}},
    {"larger_key_in_left_subtree",
     [] {
         return example_with(
             [](std::string& b) { set_field(b, golf, tree_layout::call_at, "LIMA\0\0\0"); });
     },
     {{problem_kind::key_not_smaller, golf, kilo}},
     4,
     0,
     0,
     0,
     -1},
    {"smaller_key_in_right_subtree",
     [] {
         return example_with(
             [](std::string& b) { set_field(b, tango, tree_layout::call_at, "ALFA\0\0\0"); });
     },
     {{problem_kind::key_not_larger, tango, kilo}},
     4,
     0,
     0,
     0,
     -1},
    {"smaller_key_below_its_parent",
     [] {
         return example_with(
             [](std::string& b) { set_field(b, golf, tree_layout::call_at, "ALFA\0\0\0"); });
     },
     {{problem_kind::key_not_larger, golf, echo}},
     4,
     0,
     0,
     0,
     -1},
    {"key_below_a_misplaced_record",
     // LIMA is misplaced left of KILO; KZ below it is smaller than LIMA but
     // still larger than KILO, in whose left subtree it lies.
     [] {
         return example_with([](std::string& b) {
             set_field(b, golf, tree_layout::call_at, "LIMA\0\0\0");
             set_left(b, golf, 92);
             append(b, record_bytes("KZ", "HUB1", -1, -1));
         });
     },
     {{problem_kind::key_not_smaller, golf, kilo}, {problem_kind::key_not_smaller, 92, kilo}},
     5,
     0,
     0,
     0,
     -1},
    {"duplicate_of_root",
     [] {
         return example_with(
             [](std::string& b) { set_field(b, golf, tree_layout::call_at, "KILO\0\0\0"); });
     },
     {{problem_kind::duplicate_key, golf, kilo}},
     4,
     0,
     0,
     0,
     -1},
    {"duplicate_in_other_letter_case",
     [] {
         return example_with(
             [](std::string& b) { set_field(b, golf, tree_layout::call_at, "Echo\0\0\0"); });
     },
     {{problem_kind::duplicate_key, golf, echo}},
     4,
     0,
     0,
     0,
     -1},
};

class CheckTable : public testing::TestWithParam<check_case> {};

TEST_P(CheckTable, FindsWhatTheBytesHold) {
    const check_case& c = GetParam();
    std::string bytes = c.build();
    temp_tree file(bytes);
    tree_findings found = check_tree_file(file.path());

    ASSERT_TRUE(found.opened);
    EXPECT_EQ(found.file_length, bytes.size());
    EXPECT_EQ(found.sound(), c.problems.empty());
    ASSERT_EQ(found.problem_count, c.problems.size());
    for (size_t i = 0; i < c.problems.size(); ++i) {
        SCOPED_TRACE(describe_problem(found.problems[i]));
        EXPECT_EQ(found.problems[i].kind, c.problems[i].kind) << "problem " << i;
        EXPECT_EQ(found.problems[i].offset, c.problems[i].offset) << "problem " << i;
        EXPECT_EQ(found.problems[i].other, c.problems[i].other) << "problem " << i;
    }
    EXPECT_EQ(found.reachable_records, c.reachable);
    EXPECT_EQ(found.unreachable_records, c.unreachable);
    EXPECT_EQ(found.fragment_bytes, c.fragment_bytes);
    if (c.fragment_bytes != 0) EXPECT_EQ(found.first_fragment_at, c.first_fragment_at);
    EXPECT_EQ(found.free_link.found, c.free_link_from >= 0);
    if (c.free_link_from >= 0) EXPECT_EQ(found.free_link.from, uint64_t(c.free_link_from));
    ASSERT_EQ(found.note_count, c.notes.size());
    for (size_t i = 0; i < c.notes.size(); ++i) {
        EXPECT_EQ(found.notes[i].kind, c.notes[i].kind) << "note " << i;
        EXPECT_EQ(found.notes[i].offset, c.notes[i].offset) << "note " << i;
    }
    EXPECT_FALSE(found.read_failed);
}

INSTANTIATE_TEST_SUITE_P(Trees, CheckTable, testing::ValuesIn(check_cases),
                         [](const testing::TestParamInfo<check_case>& info) {
                             return std::string(info.param.name);
                         });

class order_recorder : public tree_listener {
public:
    void on_record(uint64_t offset, const hcb_record&, uint32_t depth) override {
        offsets.push_back(offset);
        depths.push_back(depth);
    }
    std::vector<uint64_t> offsets;
    std::vector<uint32_t> depths;
};

TEST(CheckWalk, VisitsRecordsInKeyOrderWithTheirDepths) {
    temp_tree file(sample_tree());
    order_recorder seen;
    check_tree_file(file.path(), &seen);
    EXPECT_EQ(seen.offsets, (std::vector<uint64_t>{echo, golf, kilo, tango}));
    EXPECT_EQ(seen.depths, (std::vector<uint32_t>{2, 3, 1, 2}));
}

TEST(CheckWalk, KeepsABoundedNumberOfProblemsButCountsAll) {
    // Every record of a long chain lacks the zero behind its call.
    std::string bytes = chain(3 * kept_problem_limit, true);
    for (uint32_t at = 0; at < bytes.size(); at += hcb_record_size) {
        bytes[at + tree_layout::call_at + 6] = 'X';
    }
    temp_tree file(bytes);
    tree_findings found = check_tree_file(file.path());
    EXPECT_EQ(found.problem_count, 3 * kept_problem_limit);
    EXPECT_EQ(found.problems.size(), kept_problem_limit);
}

TEST(CheckWalk, LongChainsAreWalkedWithoutRecursion) {
    const uint32_t records = 100000;
    for (bool rising : {true, false}) {
        temp_tree file(chain(records, rising));
        order_recorder seen;
        tree_findings found = check_tree_file(file.path(), &seen);
        EXPECT_TRUE(found.sound()) << (rising ? "rising" : "falling");
        EXPECT_EQ(found.reachable_records, records);
        EXPECT_EQ(seen.depths.size(), records);
    }
}

TEST(CheckFile, ReportsAFileThatCannotBeOpened) {
    tree_findings found = check_tree_file("/nonexistent/KORVALD.HCB");
    EXPECT_FALSE(found.opened);
    EXPECT_FALSE(found.sound());
    EXPECT_NE(found.open_error, 0);
}

TEST(CheckFile, ADirectoryIsNotATree) {
    temp_tree file(sample_tree());
    tree_findings found = check_tree_file(file.directory().c_str());
    EXPECT_FALSE(found.opened);
}

}  // namespace
