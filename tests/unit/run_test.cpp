// SPDX-License-Identifier: MIT
// Whole runs of the converter against the in-memory station: the prompt,
// the summary, and every failure part-way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_platform.h"
#include "tree_bytes.h"

namespace {

using memory_platform::call;
using memory_platform::current;

const std::string banner_and_prompt =
    "VELTRIM v1.00, by ARNSEM\r\nConvert old HBB to the new HCB format.\r\n\r\n"
    "Do you want to continue?\r\nPress a Y to continue, any other key to exit.\r\n";

void start(const std::string& list, std::vector<int> keys = {'Y'}) {
    memory_platform::reset();
    current().files["KORVALD.HBB"].bytes = list;
    current().keys.assign(keys.begin(), keys.end());
}

struct refusal_case {
    const char* name;
    std::vector<int> keys;
    size_t keys_left;
};

class Refusal : public testing::TestWithParam<refusal_case> {};

TEST_P(Refusal, EndsAtOnceTouchingNothing) {
    start("KILO @ HUB1\r\n", GetParam().keys);
    EXPECT_EQ(memory_platform::run_veltrim(), 0);
    EXPECT_EQ(current().console, banner_and_prompt);
    EXPECT_EQ(current().calls_made, 0);
    EXPECT_EQ(current().files["KORVALD.HBB"].bytes, "KILO @ HUB1\r\n");
    EXPECT_EQ(current().files.count("KORVALD.HCB"), 0u);
    EXPECT_EQ(current().keys.size(), GetParam().keys_left);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Refusal,
    testing::Values(refusal_case{"n", {'N'}, 0}, refusal_case{"enter", {'\r'}, 0},
                    refusal_case{"escape", {0x1B}, 0}, refusal_case{"ctrl_c", {0x03}, 0},
                    refusal_case{"end_of_input", {}, 0},
                    refusal_case{"extended_key_consumed_whole", {0, 'Y'}, 0},
                    refusal_case{"extended_then_typed_ahead", {0, 0x48, 'Y'}, 1}),
    [](const testing::TestParamInfo<refusal_case>& info) { return info.param.name; });

// A station another run holds is left as it is, a stale new list included.
TEST(Run, StationInUseStopsBeforeAnyFile) {
    start("KILO @ HUB1\r\n");
    current().in_use = true;
    current().files["KORVALD.HBN"].bytes = "ECHO @ HUB2\r\n";
    EXPECT_EQ(memory_platform::run_veltrim(), 1);
    EXPECT_EQ(current().console, banner_and_prompt + "KORVALD.HBB file is in use.\r\n");
    EXPECT_EQ(current().calls_made, 0);
    EXPECT_EQ(current().files.size(), 2u);
    EXPECT_EQ(current().files["KORVALD.HBB"].bytes, "KILO @ HUB1\r\n");
    EXPECT_EQ(current().files["KORVALD.HBN"].bytes, "ECHO @ HUB2\r\n");
    EXPECT_TRUE(current().log.empty());
}

// A tree that another program holds (a rebuild through another path) is
// neither written nor created, and the list stays as the passes left it.
TEST(Run, TreeInUseStopsBeforeTheTreeAndKeepsTheList) {
    start("KILO @ HUB1\r\n");
    current().tree_in_use = true;
    EXPECT_EQ(memory_platform::run_veltrim(), 1);
    const std::string tail = "\r\nCONVERTING THE FILE....\r\nKORVALD.HCB file is in use.\r\n";
    const std::string& out = current().console;
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_EQ(current().files.count("KORVALD.HCB"), 0u);
    EXPECT_EQ(current().files["KORVALD.HBB"].bytes, "KILO @ HUB1\r\n");
}

TEST(Run, SmallYContinuesLikeCapital) {
    start("KILO @ HUB1\r\n", {'y'});
    EXPECT_EQ(memory_platform::run_veltrim(), 0);
    EXPECT_EQ(current().files["KORVALD.HCB"].bytes, record_bytes("KILO", "HUB1"));
}

TEST(Run, SampleListEndToEnd) {
    start(
        "KILO @ HUB1\r\nECHO @ HUB2\r\nTANGO @ HUB1\r\nECHO @ HUB3\r\nGOLF @ HUB1\r\nTANGO @ "
        "HUB1\r\n");
    EXPECT_EQ(memory_platform::run_veltrim(), 0);
    EXPECT_EQ(current().files["KORVALD.HCB"].bytes, sample_tree());
    EXPECT_EQ(current().files.count("KORVALD.HBB"), 0u);
    const std::string& out = current().console;
    std::string tail =
        "\r\nCONVERTING THE FILE....\r\n\r  Line: 1\r  Line: 2\r  Line: 3\r  Line: 4"
        "\r  Line: 5\r  Line: 6\r\n\r\nDone, 4 record written\r\n\r\n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST(Run, EmptyListCreatesEmptyTreeAndCountsZero) {
    start("");
    EXPECT_EQ(memory_platform::run_veltrim(), 0);
    ASSERT_EQ(current().files.count("KORVALD.HCB"), 1u) << "the tree was not created";
    EXPECT_EQ(current().files["KORVALD.HCB"].bytes, "");
    EXPECT_EQ(current().files.count("KORVALD.HBB"), 0u);
    const std::string& out = current().console;
    EXPECT_EQ(out.find("Line:"), std::string::npos);
    EXPECT_NE(out.find("\r\n\r\nDone, 0 record written\r\n\r\n"), std::string::npos);
}

TEST(Run, CountDoesNotWrapPast65535) {
    std::string list;
    for (int i = 0; i < 70000; ++i) {
        std::string call;
        for (int n = i; call.size() < 4; n /= 26) call += char('A' + n % 26);
        list += call + " @ B\r\n";
    }
    start(list);
    EXPECT_EQ(memory_platform::run_veltrim(), 0);
    const std::string& out = current().console;
    EXPECT_NE(out.find("\r  Line: 70000\r\n"), std::string::npos);
    EXPECT_NE(out.find("  Line 70000\r"), std::string::npos);
    EXPECT_NE(out.find("Done, 70000 record written"), std::string::npos);
    EXPECT_EQ(current().files["KORVALD.HCB"].bytes.size(), 70000u * 23);
}

TEST(Run, TreeIsOnDiskBeforeTheListIsDeleted) {
    start("KILO @ HUB1\r\n");
    memory_platform::run_veltrim();
    const std::vector<std::string>& log = current().log;
    auto at = [&](const std::string& line) {
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i] == line) return int(i);
        return -1;
    };
    ASSERT_GE(at("sync KORVALD.HCB"), 0);
    EXPECT_LT(at("sync KORVALD.HCB"), at("delete KORVALD.HBB"));
}

TEST(Run, FailedDeletionGoesUnreported) {
    start("KILO @ HUB1\r\n");
    memory_platform::fail_nth(call::delete_list, 1);
    EXPECT_EQ(memory_platform::run_veltrim(), 0);
    EXPECT_NE(current().console.find("Done, 1 record written"), std::string::npos);
    EXPECT_EQ(current().files.count("KORVALD.HBB"), 1u);
}

struct failure_case {
    const char* name;
    call kind;
    int64_t nth;
    const char* message;
    const char* list_after;  // the list that must be on disk afterwards
};

// A 13-line list, so that each pass changes the order (docs/format.md): a
// failure leaves either the list as found or one pass's complete result.
const std::string thirteen =
    "L0\r\nL1\r\nL2\r\nL3\r\nL4\r\nL5\r\nL6\r\nL7\r\nL8\r\nL9\r\nL10\r\nL11\r\nL12\r\n";
const char* after_pass_1 =
    "L0\r\nL12\r\nL1\r\nL2\r\nL3\r\nL4\r\nL5\r\nL6\r\nL7\r\nL8\r\nL9\r\nL10\r\nL11\r\n";
const char* after_pass_3 =
    "L0\r\nL10\r\nL11\r\nL12\r\nL1\r\nL2\r\nL3\r\nL4\r\nL5\r\nL6\r\nL7\r\nL8\r\nL9\r\n";

class Failure : public testing::TestWithParam<failure_case> {};

TEST_P(Failure, StopsWithOneLineAndKeepsACompleteList) {
    const failure_case& c = GetParam();
    start(thirteen);
    memory_platform::fail_nth(c.kind, c.nth);
    EXPECT_EQ(memory_platform::run_veltrim(), 1);
    const std::string& out = current().console;
    std::string last_line = std::string(c.message) + "\r\n";
    ASSERT_GE(out.size(), last_line.size());
    EXPECT_EQ(out.substr(out.size() - last_line.size()), last_line);
    EXPECT_EQ(out.find("Done,"), std::string::npos);
    EXPECT_EQ(current().files["KORVALD.HBB"].bytes, c.list_after);
    EXPECT_EQ(current().files.count("KORVALD.HBN"), 0u);
    EXPECT_TRUE(memory_platform::leftover_temps().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Failure,
    testing::Values(
        failure_case{"list_missing_in_pass_2", call::open_list, 2,
                     "Unable to open KORVALD.HBB file.", after_pass_1},
        failure_case{"eleventh_bucket", call::create_temp, 11, "Unable to open temporary file.",
                     thirteen.c_str()},
        failure_case{"list_read_only", call::list_is_writable, 1, "Cannot open KORVALD.HBB file.",
                     thirteen.c_str()},
        failure_case{"new_list_not_created", call::create_new_list, 2,
                     "Cannot open KORVALD.HBB file.", after_pass_1},
        failure_case{"list_read_error", call::read, 1, "Cannot read KORVALD.HBB file.",
                     thirteen.c_str()},
        failure_case{"bucket_write_error", call::write, 1, "Cannot write temporary file.",
                     thirteen.c_str()},
        failure_case{"new_list_write_error", call::write, 13, "Cannot write KORVALD.HBB file.",
                     thirteen.c_str()},
        failure_case{
            "replacement_fails", call::replace_list, 3, "Cannot write KORVALD.HBB file.",
            "L0\r\nL11\r\nL12\r\nL1\r\nL2\r\nL3\r\nL4\r\nL5\r\nL6\r\nL7\r\nL8\r\nL9\r\nL10\r\n"},
        failure_case{"conversion_cannot_open_list", call::open_list, 4,
                     "Cannot open KORVALD.HBB file.", after_pass_3},
        failure_case{"tree_cannot_open", call::open_tree, 1, "Cannot open KORVALD.HCB file.",
                     after_pass_3},
        // The first sync is the journal's marker's; the second the tree's.
        failure_case{"tree_sync_fails", call::sync, 2, "Cannot write KORVALD.HCB file.",
                     after_pass_3},
        failure_case{"tree_length_fails", call::length, 1, "Cannot open KORVALD.HCB file.",
                     after_pass_3}),
    [](const testing::TestParamInfo<failure_case>& info) { return info.param.name; });

struct failure_line_case {
    const char* name;
    call kind;
    int64_t nth;
    const char* tail;  // the console's last bytes
};

class FailureLine : public testing::TestWithParam<failure_line_case> {};

// In the conversion a failure line goes below the last progress text "\r  Line: N";
// in the passes, whose progress texts end with CR, it overwrites the last one.
TEST_P(FailureLine, StandsBelowAConversionProgressText) {
    const failure_line_case& c = GetParam();
    start(thirteen);
    memory_platform::fail_nth(c.kind, c.nth);
    EXPECT_EQ(memory_platform::run_veltrim(), 1);
    const std::string& out = current().console;
    std::string tail = c.tail;
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, FailureLine,
    testing::Values(
        failure_line_case{"bucket_write_in_a_pass", call::write, 1,
                          "  Line 12\r  Line 13\rCannot write temporary file.\r\n"},
        failure_line_case{"tree_open_before_any_progress", call::open_tree, 1,
                          "\r\nCONVERTING THE FILE....\r\nCannot open KORVALD.HCB file.\r\n"},
        // The first syncs are the journal's marker and the new root's,
        // alone, at line 1.
        failure_line_case{"tree_sync_after_the_last_line", call::sync, 3,
                          "\r  Line: 12\r  Line: 13\r\nCannot write KORVALD.HCB file.\r\n"},
        // The tree's length is taken once, as it is opened.
        failure_line_case{"tree_length_at_the_opening", call::length, 1,
                          "\r\nCONVERTING THE FILE....\r\nCannot open KORVALD.HCB file.\r\n"}),
    [](const testing::TestParamInfo<failure_line_case>& info) { return info.param.name; });

TEST(Run, FullDiskDuringConversionKeepsList) {
    start(thirteen);
    // The journal takes its room too: its head of 32 bytes (the marker, made
    // before the first append), and an entry for each record written again.
    current().faults.disk_capacity = int64_t(thirteen.size()) * 3 + 23 * 4 + 32;
    EXPECT_EQ(memory_platform::run_veltrim(), 1);
    // The journal's entries that would link the root to the rest find no
    // room: the journal is the file that cannot be written.
    EXPECT_NE(current().console.find("Cannot write KORVALD.HCJ file.\r\n"), std::string::npos);
    EXPECT_EQ(current().files["KORVALD.HBB"].bytes, after_pass_3);
    // Room for eight records: the ninth's write fails before its parent's
    // link is set.  The root, synced alone, would take its link to the rest
    // only through the log, for which the full disk has no room: it keeps
    // none, and the seven after it, linked among themselves, stay unlinked
    // for the next run (the list holds them).  No link to the end.
    std::string eight = record_bytes("L0", "") + record_bytes("L10", "", 92, 46) +
                        record_bytes("L11", "", -1, 69) + record_bytes("L12", "", -1, 115) +
                        record_bytes("L1", "") + record_bytes("L2", "", -1, 138) +
                        record_bytes("L3", "", -1, 161) + record_bytes("L4", "");
    EXPECT_EQ(current().files["KORVALD.HCB"].bytes, eight);
}

TEST(Run, DamagedTreeStopsAtThatLine) {
    start("KILO @ HUB1\r\nECHO @ HUB2\r\n");
    std::string cycle = record_bytes("TANGO", "HUB1", 0, 0);
    current().files["KORVALD.HCB"].bytes = cycle;
    EXPECT_EQ(memory_platform::run_veltrim(), 1);
    const std::string& out = current().console;
    EXPECT_NE(out.find("\r  Line: 1\r\nKORVALD.HCB file is damaged.\r\n"), std::string::npos);
    EXPECT_EQ(current().files["KORVALD.HCB"].bytes, cycle);
    EXPECT_EQ(current().files["KORVALD.HBB"].bytes, "KILO @ HUB1\r\nECHO @ HUB2\r\n");
}

TEST(Run, DuplicateCallsignsKeepTheLastBbsAndCountOnce) {
    start("KILO @ HUB1\r\nkilo @ hub2\r\nKILO\r\n");
    EXPECT_EQ(memory_platform::run_veltrim(), 0);
    EXPECT_EQ(current().files["KORVALD.HCB"].bytes, record_bytes("KILO", ""));
    EXPECT_NE(current().console.find("Done, 1 record written"), std::string::npos);
}

}  // namespace
