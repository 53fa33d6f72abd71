// SPDX-License-Identifier: MIT
// The map of reached records: same record, overlap on either side, or free.
#include <gtest/gtest.h>

#include "record_map.h"

namespace {

struct claim_case {
    const char* name;
    uint64_t first;   // claimed before
    uint64_t second;  // then this
    claim_result expected;
};

void PrintTo(const claim_case& c, std::ostream* out) { *out << c.name; }

const claim_case claim_cases[] = {
    {"same_offset", 46, 46, claim_result::same_record},
    {"next_record", 46, 69, claim_result::fresh},
    {"record_before", 46, 23, claim_result::fresh},
    {"one_byte_into_it", 46, 47, claim_result::overlap},
    {"last_byte_of_it", 46, 68, claim_result::overlap},
    {"ending_on_its_first_byte", 46, 24, claim_result::overlap},
    {"ending_just_before_it", 50, 27, claim_result::fresh},
    {"starting_just_behind_it", 50, 73, claim_result::fresh},
    {"shifted_into_next_slot", 50, 72, claim_result::overlap},
    {"shifted_into_slot_before", 50, 28, claim_result::overlap},
    {"at_root", 0, 22, claim_result::overlap},
};

class ClaimTable : public testing::TestWithParam<claim_case> {};

TEST_P(ClaimTable, TellsWhetherBytesAreShared) {
    const claim_case& c = GetParam();
    record_map reached(1000);
    uint64_t other = 12345;
    ASSERT_EQ(reached.claim(c.first, &other), claim_result::fresh);
    EXPECT_EQ(reached.claim(c.second, &other), c.expected);
    if (c.expected != claim_result::fresh) EXPECT_EQ(other, c.first);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ClaimTable, testing::ValuesIn(claim_cases),
                         [](const testing::TestParamInfo<claim_case>& info) {
                             return std::string(info.param.name);
                         });

TEST(RecordMap, MarksThePathAndListsReachedRecordsInOffsetOrder) {
    record_map reached(200);
    uint64_t other;
    for (uint64_t offset : {100u, 0u, 27u}) reached.claim(offset, &other);
    reached.set_on_path(27, true);
    EXPECT_TRUE(reached.on_path(27));
    EXPECT_FALSE(reached.on_path(100));
    reached.set_on_path(27, false);
    EXPECT_FALSE(reached.on_path(27));

    std::vector<uint64_t> seen;
    uint64_t at = 0, found;
    while (reached.next_reached(at, &found)) {
        seen.push_back(found);
        at = found + 1;
    }
    EXPECT_EQ(seen, (std::vector<uint64_t>{0, 27, 100}));
}

}  // namespace
