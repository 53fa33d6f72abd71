// rebuild --salvage over every damage that check knows, and over records
// that only the scan of the file finds: which records are kept, which
// win, and that the result is a sound tree (but for fill bytes, kept).
#include <gtest/gtest.h>

#include <stdio.h>

#include <map>
#include <random>
#include <set>

#include "commands.h"
#include "grown_tree.h"
#include "station.h"
#include "temp_tree.h"
#include "tree_check.h"
#include "tree_replace.h"

namespace {

using pairs = std::map<std::string, std::string>;

// call -> BBS (status behind it when not 0) of every record of the file.
pairs pairs_of(const std::string& bytes) {
    pairs found;
    for (size_t at = 0; at + tree_layout::record_size <= bytes.size();
         at += tree_layout::record_size) {
        std::string call = bytes.substr(at + tree_layout::call_at, 7);
        std::string bbs = bytes.substr(at + tree_layout::bbs_at, 7);
        found[call.substr(0, call.find('\0'))] = bbs.substr(0, bbs.find('\0'));
    }
    return found;
}

const pairs example = {{"KILO", "HUB1"}, {"ECHO", "HUB3"}, {"TANGO", "HUB1"}, {"GOLF", "HUB1"}};

pairs without(pairs all, const std::string& call) {
    all.erase(call);
    return all;
}

pairs with(pairs all, const std::string& call, const std::string& bbs) {
    all[call] = bbs;
    return all;
}

struct salvage_case {
    const char* name;
    std::string bytes;
    pairs kept;
    const char* report_has;  // a line of the salvage's report
};

// The sample tree: KILO at 0 (left ECHO at 23, right TANGO at 46), ECHO's
// right GOLF at 69.
std::string example_with(void (*damage)(std::string&)) {
    std::string bytes = sample_tree();
    damage(bytes);
    return bytes;
}

std::vector<salvage_case> salvage_cases() {
    std::string lost_twice = sample_tree();
    append(lost_twice, record_bytes("LOST", "HUB8"));
    append(lost_twice, record_bytes("LOST", "HUB9"));
    std::string shadowed = sample_tree();
    append(shadowed, record_bytes("golf", "HUB7"));
    return {
        {"negative_link", example_with([](std::string& b) { set_right(b, 0, -5); }), example,
         "0: not followed: right link -5 is negative"},
        {"link_past_end", example_with([](std::string& b) { set_left(b, 0, 1000); }), example,
         "0: not followed: left link 1000 lies past the end of the file"},
        {"link_into_fragment", example_with([](std::string& b) {
             set_right(b, 46, 92);
             append(b, "xxxxx");
         }),
         example, "92: dropped: a fragment of 5 bytes at the end of the file"},
        {"second_link_to_end", example_with([](std::string& b) {
             set_left(b, 46, 92);
             set_right(b, 46, 92);
         }),
         example, "46: not followed: left link 92 leads to the end of the file"},
        {"link_into_record", example_with([](std::string& b) { set_right(b, 46, 24); }), example,
         "46: not followed: right link 24 leads to a place already visited, or into one"},
        {"second_link", example_with([](std::string& b) { set_right(b, 69, 46); }), example,
         "0: not followed: right link 46 leads to a place already visited"},
        {"cycle", example_with([](std::string& b) { set_right(b, 46, 0); }), example,
         "46: not followed: right link 0 leads to a place already visited"},
        {"call_unterminated",
         example_with([](std::string& b) { set_field(b, 46, tree_layout::call_at, "TANGOXY"); }),
         without(example, "TANGO"), "46: dropped: call field has no terminating zero"},
        {"bbs_unterminated",
         example_with([](std::string& b) { set_field(b, 69, tree_layout::bbs_at, "HUB1XYZ"); }),
         without(example, "GOLF"), "69: dropped: bbs field has no terminating zero"},
        {"call_fill", example_with([](std::string& b) {
             set_field(b, 23, tree_layout::call_at, std::string("ECHO\0Z\0", 7).c_str());
         }),
         example, "salvage: kept 4 records (4 reached from the root, 0 found by the scan)"},
        {"bbs_fill", example_with([](std::string& b) {
             set_field(b, 69, tree_layout::bbs_at, std::string("HUB1\0Q\0", 7).c_str());
         }),
         example, "salvage: kept 4 records (4 reached from the root, 0 found by the scan)"},
        {"duplicate_key", example_with([](std::string& b) {
             set_field(b, 69, tree_layout::call_at, std::string("kilo\0\0\0", 7).c_str());
         }),
         without(example, "GOLF"),
         "69: dropped: key kilo is also the key of the record kept from 0"},
        {"key_not_larger", example_with([](std::string& b) {
             set_field(b, 69, tree_layout::call_at, std::string("ALFA\0\0\0", 7).c_str());
         }),
         with(without(example, "GOLF"), "ALFA", "HUB1"), "salvage: kept 4 records"},
        {"key_not_smaller", example_with([](std::string& b) {
             set_field(b, 23, tree_layout::call_at, std::string("ZULU\0\0\0", 7).c_str());
         }),
         with(without(example, "ECHO"), "ZULU", "HUB3"), "salvage: kept 4 records"},
        {"later_unreachable_wins", lost_twice, with(example, "LOST", "HUB9"),
         "92: dropped: key LOST is also the key of the record kept from 115"},
        {"reached_wins_over_unreachable", shadowed, example,
         "92: dropped: key golf is also the key of the record kept from 69"},
        {"zero_filled", std::string(230, '\0'), {}, "0: dropped: the call field is empty"},
    };
}

class SalvageTable : public testing::TestWithParam<salvage_case> {};

TEST_P(SalvageTable, KeepsWhatCanBeTrustedInASoundTree) {
    const salvage_case& c = GetParam();
    temp_tree file(c.bytes);
    char* out_text = nullptr;
    size_t out_size = 0;
    FILE* out = open_memstream(&out_text, &out_size);
    FILE* err = tmpfile();
    replace_calls calls;
    int code = rebuild_tree(file.path(), true, calls, out, err);
    fclose(out);
    fclose(err);
    std::string report = out_text;
    free(out_text);
    ASSERT_EQ(code, 0) << report;
    std::string bytes = read_file(file.path());
    EXPECT_EQ(pairs_of(bytes), c.kept) << report;
    // Bytes behind a field's zero are kept as they were, and check still
    // names them; any other problem is the rebuild's.
    for (const tree_problem& problem : check_tree_file(file.path()).problems) {
        EXPECT_TRUE(problem.kind == problem_kind::call_fill ||
                    problem.kind == problem_kind::bbs_fill)
            << report;
    }
    EXPECT_NE(report.find(c.report_has), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Damage, SalvageTable, testing::ValuesIn(salvage_cases()),
                         [](const testing::TestParamInfo<salvage_case>& info) {
                             return std::string(info.param.name);
                         });

TEST(SalvageKeepsBytes, FillBehindAZeroAndTheStatusStayAsTheyWere) {
    std::string bytes = sample_tree();
    set_field(bytes, 23, tree_layout::call_at, std::string("ECHO\0Z\0", 7).c_str());
    bytes[46] = char(7);
    set_right(bytes, 46, 0);
    temp_tree file(bytes);
    replace_calls calls;
    FILE* quiet = tmpfile();
    ASSERT_EQ(rebuild_tree(file.path(), true, calls, quiet, quiet), 0);
    fclose(quiet);
    std::string after = read_file(file.path());
    bool echo_kept = false, tango_kept = false;
    for (size_t at = 0; at < after.size(); at += 23) {
        echo_kept |= after.substr(at, 15) == bytes.substr(23, 15);
        tango_kept |= after.substr(at, 15) == bytes.substr(46, 15);
    }
    EXPECT_TRUE(echo_kept);
    EXPECT_TRUE(tango_kept);
}

// Grown trees with random bytes overwritten, links among them: whatever
// the salvage meets, it ends with a sound tree of records taken whole from
// the file, no key twice.
TEST(SalvageRandomDamage, EndsWithASoundTreeOfRecordsFromTheFile) {
    std::mt19937 random(1221);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string bytes = grown_tree(random_entries(40, grown_order::random, round));
        for (int hits = 1 + random() % 12; hits > 0; --hits) {
            size_t at = random() % bytes.size();
            bytes[at] = random() % 3 == 0 ? char(0) : char(random());
        }
        if (random() % 4 == 0) bytes.resize(bytes.size() - random() % 30);
        temp_tree file(bytes);
        replace_calls calls;
        FILE* quiet = tmpfile();
        ASSERT_EQ(rebuild_tree(file.path(), true, calls, quiet, quiet), 0);
        fclose(quiet);
        std::string after = read_file(file.path());
        tree_findings found = check_tree_file(file.path());
        for (const tree_problem& problem : found.problems) {
            EXPECT_TRUE(problem.kind == problem_kind::call_fill ||
                        problem.kind == problem_kind::bbs_fill);
        }
        EXPECT_EQ(found.reachable_records * tree_layout::record_size, after.size());
        for (size_t at = 0; at < after.size(); at += tree_layout::record_size) {
            EXPECT_NE(bytes.find(after.substr(at, 15)), std::string::npos) << at;
        }
    }
}

}  // namespace
