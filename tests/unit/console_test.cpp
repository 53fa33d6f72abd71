// SPDX-License-Identifier: MIT
// Console text: progress texts and their counts, whatever order the counts
// come in and wherever the layer's buffer fills.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "console.h"
#include "memory_platform.h"

namespace {

using memory_platform::current;

struct count_run {
    const char* name;
    std::vector<uint32_t> counts;
};

// Runs of counts: one more each time (across every carry into a new
// digit), restarts, jumps back and forth, and the top of 32 bits.
std::vector<uint32_t> counting(uint32_t from, uint32_t to) {
    std::vector<uint32_t> counts;
    for (uint64_t n = from; n <= to; ++n) counts.push_back(uint32_t(n));
    return counts;
}

std::vector<uint32_t> joined(std::vector<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class ProgressCounts : public testing::TestWithParam<count_run> {};

TEST_P(ProgressCounts, AreTheirPlainDecimalDigits) {
    memory_platform::reset();
    std::string expected;
    for (uint32_t count : GetParam().counts) {
        print_progress("  Line ", count, "\r");
        print_progress("\r  Line: ", count, "");
        expected += "  Line " + std::to_string(count) + "\r\r  Line: " + std::to_string(count);
    }
    flush_console();
    EXPECT_EQ(current().console, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ProgressCounts,
    testing::Values(count_run{"one_to_a_hundred_thousand", counting(1, 100000)},
                    count_run{"restarts_at_one", joined({counting(1, 12), counting(1, 12)})},
                    count_run{"out_of_turn", {5, 4, 999, 1000, 7, 8, 1, 1, 100, 0, 1, 10}},
                    count_run{"nines_carried",
                              joined({counting(999990, 1000010), counting(99999990, 100000010)})},
                    count_run{"top_of_32_bits", {4294967293u, 4294967294u, 4294967295u, 0, 1, 2}}),
    [](const testing::TestParamInfo<count_run>& info) { return info.param.name; });

// Texts around the count keep to 16 characters each; a progress text that
// leaves the line open makes a failure's line start below it.
TEST(ProgressTexts, KeepSixteenCharactersAroundTheCount) {
    memory_platform::reset();
    print_progress("0123456789abcdefTOO LONG", 42, "ABCDEFGHIJKLMNOPQ");
    end_open_line();
    print_progress("x", 7, "\r");
    end_open_line();
    flush_console();
    EXPECT_EQ(current().console, "0123456789abcdef42ABCDEFGHIJKLMNOP\r\nx7\r");
}

}  // namespace
