// SPDX-License-Identifier: MIT
// Key order and the on-disk layout of tree records.
#include <gtest/gtest.h>

#include <string>

#include "hcb_record.h"

namespace {

struct order_case {
    const char* name;
    const char* a;
    const char* b;
    int expected;  // sign of compare(a, b)
};

int sign(int v) { return (v > 0) - (v < 0); }

class KeyOrder : public testing::TestWithParam<order_case> {};

TEST_P(KeyOrder, ComparesLikeTheFileExpects) {
    const order_case& c = GetParam();
    EXPECT_EQ(sign(hcb_key_compare(c.a, c.b)), c.expected);
    EXPECT_EQ(sign(hcb_key_compare(c.b, c.a)), -c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyOrder,
    testing::Values(order_case{"equal", "KILO", "KILO", 0},
                    order_case{"small_letters_count_as_capitals", "Kilo", "KILO", 0},
                    order_case{"digits_before_letters", "9A", "A1", -1},
                    order_case{"prefix_is_smaller", "AB", "ABC", -1},
                    order_case{"first_difference_decides", "ECHO", "GOLF", -1},
                    order_case{"high_bytes_are_unsigned", "\xC4", "Z", 1},
                    order_case{"underscore_after_capitals", "_", "Z", 1},
                    order_case{"only_letters_fold", "[", "{", -1}),
    [](const testing::TestParamInfo<order_case>& info) { return info.param.name; });

TEST(RecordLayout, EncodesTheSampleTreesSecondRecord) {
    hcb_record record = hcb_new_record("ECHO", "HUB3");
    record.right = 69;
    uint8_t raw[hcb_record_size];
    hcb_encode(record, raw);
    const uint8_t expected[hcb_record_size] = {0x00, 0x45, 0x43, 0x48, 0x4F, 0x00, 0x00, 0x00,
                                               0x48, 0x55, 0x42, 0x33, 0x00, 0x00, 0x00, 0xFF,
                                               0xFF, 0xFF, 0xFF, 0x45, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::string(raw, raw + 23), std::string(expected, expected + 23));
}

TEST(RecordLayout, DecodeAndEncodeKeepEveryByte) {
    uint8_t raw[hcb_record_size];
    for (uint32_t i = 0; i < hcb_record_size; ++i) raw[i] = uint8_t(0x80 + i * 7);
    hcb_record record;
    hcb_decode(raw, &record);
    uint8_t again[hcb_record_size];
    hcb_encode(record, again);
    EXPECT_EQ(std::string(raw, raw + 23), std::string(again, again + 23));
}

TEST(RecordLayout, FieldWithoutZeroIsNotTerminated) {
    const char full[hcb_field_size] = {'A', 'B', 'C', 'D', 'E', 'F', 'G'};
    const char six[hcb_field_size] = {'A', 'B', 'C', 'D', 'E', 'F', 0};
    EXPECT_FALSE(hcb_field_terminated(full));
    EXPECT_TRUE(hcb_field_terminated(six));
}

}  // namespace
