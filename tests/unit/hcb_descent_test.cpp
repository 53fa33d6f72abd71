// SPDX-License-Identifier: MIT
// The shared descent on its own, over bytes in memory: what it meets for
// each kind of place and link, how many reads a cycle costs with and
// without the reader's seen_before, and a failed read.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <set>
#include <string>

#include "hcb_descent.h"
#include "tree_bytes.h"

namespace {

// KILO alone; its left link (the last 8 bytes: left, right) varies.
#define KILO_WITH_LEFT(left) "00 4B 49 4C 4F 00 00 00 48 55 42 31 00 00 00 " left " FF FF FF FF"

struct memory_file {
    std::string bytes;
    bool fail_reads = false;
    int reads = 0;
    std::set<uint32_t> seen;
};

// Reads from memory; seen_before answers from a set only when remember is on.
struct memory_reader {
    memory_file& file;
    uint32_t length;
    bool remember;

    hcb_read_result read(uint32_t offset, uint8_t raw[hcb_record_size]) {
        ++file.reads;
        if (file.fail_reads) return hcb_read_result::failed;
        if (offset + hcb_record_size > file.bytes.size()) return hcb_read_result::short_read;
        memcpy(raw, file.bytes.data() + offset, hcb_record_size);
        return hcb_read_result::whole;
    }

    bool seen_before(uint32_t offset) { return remember && !file.seen.insert(offset).second; }
};

memory_reader reader_of(memory_file& file, bool remember = false) {
    return memory_reader{file, uint32_t(file.bytes.size()), remember};
}

struct descent_case {
    const char* name;
    std::string bytes;
    const char* call;
    hcb_met met;
    hcb_damage damage;
    uint32_t place;
    int reads;
};

void PrintTo(const descent_case& c, std::ostream* out) { *out << c.name; }

const descent_case descent_cases[] = {
    {"EmptyFileIsAFreePlaceAtTheRoot", "", "KILO", hcb_met::free_place, hcb_damage::none, 0, 1},
    {"ShortFileIsAFreePlaceAtTheRoot", std::string(9, 'K'), "KILO", hcb_met::free_place,
     hcb_damage::none, 0, 1},
    {"KeyFoundDeepDown", sample_tree(), "golf", hcb_met::record, hcb_damage::none, 69, 3},
    {"MissingKeyEndsAtTheParentsFreeLink", sample_tree(), "HOTEL", hcb_met::no_link,
     hcb_damage::none, 69, 3},
    {"LinkToTheEndIsAFreePlace", from_hex(KILO_WITH_LEFT("17 00 00 00")), "ECHO",
     hcb_met::free_place, hcb_damage::none, 23, 2},
    {"LinkIntoAFragmentIsAFreePlace", from_hex(KILO_WITH_LEFT("17 00 00 00") "00 45 43"), "ECHO",
     hcb_met::free_place, hcb_damage::none, 23, 2},
    {"LinkPastTheEndIsDamage", from_hex(KILO_WITH_LEFT("18 00 00 00")), "ECHO", hcb_met::damage,
     hcb_damage::link_past_end, 0, 1},
    {"NegativeLinkIsDamage", from_hex(KILO_WITH_LEFT("FE FF FF FF")), "ECHO", hcb_met::damage,
     hcb_damage::negative_link, 0, 1},
    {"FieldWithoutItsZeroIsDamage",
     from_hex("00 4B 49 4C 4F 4B 49 4C 48 55 42 31 00 00 00 FF FF "
              "FF FF FF FF FF FF"),
     "ECHO", hcb_met::damage, hcb_damage::field_unterminated, 0, 1},
    // Zero-filled: an empty key whose links lead back to the root.  Without
    // seen_before the bound stops it after one read per record and one more.
    {"SelfLinkStopsAtTheStepBound", std::string(23 * 10, '\0'), "KILO", hcb_met::damage,
     hcb_damage::too_many_steps, 0, 11},
};

class DescentTable : public testing::TestWithParam<descent_case> {};

TEST_P(DescentTable, MeetsWhatTheBytesHold) {
    const descent_case& c = GetParam();
    memory_file file;
    file.bytes = c.bytes;
    memory_reader reader = reader_of(file);
    hcb_descent descent;
    EXPECT_EQ(hcb_descend(descent, reader, c.call), c.met);
    EXPECT_EQ(descent.damage, c.damage);
    EXPECT_EQ(descent.place, c.place);
    EXPECT_EQ(file.reads, c.reads);
}

INSTANTIATE_TEST_SUITE_P(Places, DescentTable, testing::ValuesIn(descent_cases),
                         [](const testing::TestParamInfo<descent_case>& info) {
                             return std::string(info.param.name);
                         });

TEST(Descent, SeenBeforeFindsACycleAtItsFirstRepeat) {
    memory_file file;
    file.bytes = std::string(23 * 1000, '\0');
    memory_reader reader = reader_of(file, true);
    hcb_descent descent;
    EXPECT_EQ(hcb_descend(descent, reader, "KILO"), hcb_met::damage);
    EXPECT_EQ(descent.damage, hcb_damage::place_seen_before);
    EXPECT_EQ(file.reads, 1);
}

TEST(Descent, MissingKeyLeavesTheParentAndItsFreeSide) {
    memory_file file;
    file.bytes = sample_tree();
    memory_reader reader = reader_of(file);
    hcb_descent descent;
    ASSERT_EQ(hcb_descend(descent, reader, "HOTEL"), hcb_met::no_link);
    EXPECT_EQ(descent.link_at, hcb_right_at);
    EXPECT_STREQ(hcb_call_text(descent.raw), "GOLF");
    ASSERT_EQ(hcb_descend(descent, reader, "ALFA"), hcb_met::no_link);
    EXPECT_EQ(descent.link_at, hcb_left_at);
    EXPECT_STREQ(hcb_call_text(descent.raw), "ECHO");
}

// A walk of the whole tree: each level a copy of its parent's descent,
// followed to one side.
TEST(Descent, FollowsEitherSideFromACopyOfTheParent) {
    memory_file file;
    file.bytes = sample_tree();
    memory_reader reader = reader_of(file);
    hcb_descent root;
    ASSERT_EQ(hcb_descent_begin(root, reader), hcb_met::record);
    hcb_descent left = root;
    ASSERT_EQ(hcb_descent_follow(left, reader, hcb_left_at), hcb_met::record);
    EXPECT_EQ(left.place, 23u);
    hcb_descent right = root;
    ASSERT_EQ(hcb_descent_follow(right, reader, hcb_right_at), hcb_met::record);
    EXPECT_EQ(right.place, 46u);
    EXPECT_STREQ(hcb_call_text(right.raw), "TANGO");
    EXPECT_EQ(hcb_descent_follow(right, reader, hcb_left_at), hcb_met::no_link);
    EXPECT_EQ(hcb_descent_follow(left, reader, hcb_right_at), hcb_met::record);
    EXPECT_STREQ(hcb_call_text(left.raw), "GOLF");
}

TEST(Descent, FailedReadIsNoFreePlace) {
    memory_file file;
    file.bytes = sample_tree();
    file.fail_reads = true;
    memory_reader reader = reader_of(file);
    hcb_descent descent;
    EXPECT_EQ(hcb_descend(descent, reader, "KILO"), hcb_met::read_failed);
}

}  // namespace
