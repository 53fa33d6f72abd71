// SPDX-License-Identifier: MIT
// The unordering passes: the order they leave, the normalised lines, and
// what they print.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console.h"
#include "memory_platform.h"
#include "text_io.h"
#include "unorder.h"

namespace {

using memory_platform::current;

std::string numbered_list(int n) {
    std::string list;
    for (int i = 0; i < n; ++i) list += "L" + std::to_string(i) + "\r\n";
    return list;
}

std::string list_of(const std::vector<int>& order) {
    std::string list;
    for (int i : order) list += "L" + std::to_string(i) + "\r\n";
    return list;
}

// Runs the passes and returns the list they leave; a failing call can be
// planned to stop them part-way.
std::string after_passes(const std::string& list, int64_t fail_call = 0,
                         memory_platform::call kind = memory_platform::call::read) {
    memory_platform::reset();
    current().files["KORVALD.HBB"].bytes = list;
    if (fail_call != 0) memory_platform::fail_nth(kind, fail_call);
    try {
        unorder_list();
        flush_console();  // as the run does before it ends
    } catch (const memory_platform::process_exit&) {}
    EXPECT_TRUE(memory_platform::leftover_temps().empty());
    EXPECT_EQ(current().files.count("KORVALD.HBN"), 0u);
    return current().files["KORVALD.HBB"].bytes;
}

// The orders of docs/format.md (The order the passes leave).
TEST(UnorderOrder, ThirteenLinesAfterThreePasses) {
    EXPECT_EQ(after_passes(numbered_list(13)), list_of({0, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(UnorderOrder, ThirteenLinesAfterOnePass) {
    // The second pass cannot open the list, so the first pass's result stays.
    std::string list = after_passes(numbered_list(13), 2, memory_platform::call::open_list);
    EXPECT_EQ(list, list_of({0, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(UnorderOrder, ThirtyLinesAfterThreePasses) {
    EXPECT_EQ(after_passes(numbered_list(30)),
              list_of({0,  13, 3,  4,  17, 19, 9, 11, 15, 12, 25, 8, 16, 29, 27,
                       21, 23, 20, 24, 2,  28, 6, 10, 14, 1,  18, 5, 26, 22, 7}));
}

TEST(UnorderOrder, TwelveOrFewerLinesKeepTheirOrder) {
    for (int n : {1, 2, 11, 12}) EXPECT_EQ(after_passes(numbered_list(n)), numbered_list(n)) << n;
}

struct normalise_case {
    const char* name;
    std::string before;
    std::string after;
};

class Normalise : public testing::TestWithParam<normalise_case> {};

TEST_P(Normalise, RewritesLinesInTheirNormalForm) {
    EXPECT_EQ(after_passes(GetParam().before), GetParam().after);
}

const std::string x120 = std::string(98, 'X') + "  " + std::string(20, 'Y');

INSTANTIATE_TEST_SUITE_P(
    Lists, Normalise,
    testing::Values(normalise_case{"empty", "", ""},
                    normalise_case{"blank_lines_vanish", "\r\n  \r\n\t\n", ""},
                    normalise_case{"leading_blanks_go_trailing_stay", "  A @ B  \n", "A @ B  \r\n"},
                    normalise_case{"lf_alone_becomes_crlf", "A\nB\n", "A\r\nB\r\n"},
                    normalise_case{"last_line_without_lf", "A\r\nB", "A\r\nB\r\n"},
                    normalise_case{"cr_inside_line_joins", "A\rB\r\n", "AB\r\n"},
                    normalise_case{"eof_mark_ends_list",
                                   "A\r\n\x1A"
                                   "B\r\n",
                                   "A\r\n"},
                    normalise_case{"zero_byte_cuts_line", std::string("AB\0CD\r\nE\r\n", 10),
                                   "AB\r\nE\r\n"},
                    normalise_case{"high_bytes_stay", "\xC4\xFF\r\n", "\xC4\xFF\r\n"},
                    normalise_case{"line_of_98_stays", std::string(98, 'A') + "\r\n",
                                   std::string(98, 'A') + "\r\n"},
                    normalise_case{"line_of_120_splits", x120 + "\r\n",
                                   std::string(98, 'X') + "\r\n" + std::string(20, 'Y') + "\r\n"},
                    normalise_case{"leading_vt_ff_go_inner_stay", "\v\fA\vB\f\r\n", "A\vB\f\r\n"}),
    [](const testing::TestParamInfo<normalise_case>& info) { return info.param.name; });

// A rewritten list one byte longer than the writer's buffer: its last LF
// alone is left for the final flush, and must reach the file.
TEST(Unorder, ListOneByteLongerThanTheBufferIsWrittenWhole) {
    std::string list;
    std::vector<std::string> lines;
    for (int i = 0; list.size() + 100 <= io_buffer_bytes; ++i) {
        lines.push_back("L" + std::to_string(i) + std::string(97 - std::to_string(i).size(), 'x'));
        list += lines.back() + "\r\n";
    }
    lines.push_back("LAST" + std::string(io_buffer_bytes + 1 - list.size() - 6, 'y'));
    list += lines.back() + "\r\n";
    ASSERT_EQ(list.size(), io_buffer_bytes + 1);
    std::string after = after_passes(list);
    ASSERT_EQ(after.size(), list.size());
    EXPECT_EQ(after.substr(after.size() - 2), "\r\n");
    std::vector<std::string> lines_after;
    for (size_t at = 0; at < after.size();) {
        size_t end = after.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        lines_after.push_back(after.substr(at, end - at));
        at = end + 2;
    }
    std::sort(lines.begin(), lines.end());
    std::sort(lines_after.begin(), lines_after.end());
    EXPECT_EQ(lines_after, lines);
}

TEST(UnorderConsole, PrintsHeadingsAndProgress) {
    after_passes("  \r\nKILO @ HUB1\r\n");
    std::string pass_output_1 =
        "  Pass number 1\r\n  Reading and splitting input file.....\r\n  Line 1\r  Line 2\r"
        "\r\n  Reassembing KORVALD.HBB file....\r\n  Line 1\r";
    std::string pass_output_later =
        "  Reading and splitting input file.....\r\n  Line 1\r"
        "\r\n  Reassembing KORVALD.HBB file....\r\n  Line 1\r";
    EXPECT_EQ(current().console, "UNORDERING KORVALD.HBB....\r\n" + pass_output_1 +
                                     "  Pass number 2\r\n" + pass_output_later +
                                     "  Pass number 3\r\n" + pass_output_later);
}

// A list saved as UTF-16 is refused by pass 1 before it makes a bucket or
// writes a byte, with its message where a missing list's would stand.
TEST(UnorderByteOrderMark, Utf16ListIsRefusedBeforeAnythingIsMade) {
    for (std::string mark : {"\xFF\xFE", "\xFE\xFF"}) {
        std::string list = mark + std::string("K\0I\0\r\0\n\0", 8);
        EXPECT_EQ(after_passes(list), list);
        EXPECT_EQ(current().console,
                  "UNORDERING KORVALD.HBB....\r\n  Pass number 1\r\n"
                  "KORVALD.HBB file is UTF-16 text.\r\n");
        EXPECT_EQ(current().temps_created, 0);
        EXPECT_EQ(current().log, std::vector<std::string>{});
    }
}

// What pass 1 writes is read as text by the passes after it, a mark at its
// start included: only the list as found is looked at.
TEST(UnorderByteOrderMark, MarksAtTheStartOfPassOnesListAreText) {
    EXPECT_EQ(after_passes("\t\xFF\xFEKILO\r\nECHO\r\n"), "\xFF\xFEKILO\r\nECHO\r\n");
    EXPECT_EQ(after_passes("\r\n\xEF\xBB\xBFKILO\r\n"), "\xEF\xBB\xBFKILO\r\n");
    EXPECT_EQ(after_passes("\xEF\xBB\xBF \xEF\xBB\xBFKILO\r\n"), "\xEF\xBB\xBFKILO\r\n");
}

TEST(UnorderConsole, LongKeptTextCountsTwiceWhenReassembled) {
    after_passes(std::string(97, 'A') + "\r\n");
    const std::string& out = current().console;
    size_t reassembly = out.find("Reassembing");
    EXPECT_NE(out.find("  Line 2\r", reassembly), std::string::npos);
}

}  // namespace
