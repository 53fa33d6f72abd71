// SPDX-License-Identifier: MIT
// The DOS layer's memory for the tree store, built for the host over the
// in-memory DOS: far memory first, then an XMS block, whose moves the fake
// driver takes only at even lengths and inside the block.  Every span the
// store may ask for (odd offsets and counts, spans across the end of far
// memory, the area's last byte) must read back what was written, and the
// block must be freed at the end of the run.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fake_dos.h"
#include "layer.h"
#include "platform.h"

namespace {

struct memory_case {
    const char* name;
    uint32_t far_bytes;  // of the program's block
    bool driver;
    uint32_t free_kib;
    uint32_t wanted;
    uint32_t granted;      // expected
    uint32_t block_kib;    // the XMS block expected, 0 for none
    bool refuses = false;  // the driver refuses to allocate what it reports free
};

const memory_case cases[] = {
    {"far_memory_alone", 1 << 20, false, 0, 100000, 100000, 0},
    {"far_memory_too_small_without_driver", 4096, false, 0, 100000, 4096, 0},
    {"nothing_at_all", 0, false, 0, 100000, 0, 0},
    {"far_then_extended", 4096, true, 1024, 300001, 300001, 289},
    {"odd_far_memory_kept_even", 4097, true, 1024, 100000, 100000, 94},
    {"extended_alone", 0, true, 1024, 70000, 70000, 69},
    {"extended_smaller_than_wanted", 4096, true, 64, 300000, 4096 + 65536, 64},
    {"driver_without_free_memory", 4096, true, 0, 300000, 4096, 0},
    {"enough_far_memory_leaves_extended_alone", 1 << 20, true, 1024, 200000, 200000, 0},
    {"all_extended_memory_free_takes_what_is_wanted", 4096, true, 65535, 300000, 300000, 289},
    {"driver_refuses_the_allocation", 4096, true, 1024, 300000, 4096, 0, true},
};

void PrintTo(const memory_case& c, std::ostream* out) { *out << c.name; }

class TreeMemory : public testing::TestWithParam<memory_case> {
protected:
    void SetUp() override {
        fake_dos::reset();
        dos_layer::release_tree_memory();
        fake_dos::machine& m = fake_dos::current();
        m.far_bytes = GetParam().far_bytes;
        m.xms_driver = GetParam().driver;
        m.xms_free_kib = GetParam().free_kib;
        m.xms_refuses = GetParam().refuses;
    }
    void TearDown() override { dos_layer::release_tree_memory(); }
};

TEST_P(TreeMemory, GrantsFarMemoryThenOneExtendedBlock) {
    const memory_case& c = GetParam();
    EXPECT_EQ(platform::tree_memory_reserve(c.wanted), c.granted);
    EXPECT_EQ(platform::tree_memory_reserve(c.wanted), c.granted)
        << "a second reserve keeps the first grant";
    EXPECT_EQ(platform::tree_memory_address(), nullptr);
    const fake_dos::machine& m = fake_dos::current();
    ASSERT_EQ(m.xms_blocks.size(), c.block_kib != 0 ? 1u : 0u);
    if (c.block_kib != 0) EXPECT_EQ(m.xms_blocks.begin()->second.size(), c.block_kib * 1024u);
}

TEST_P(TreeMemory, ReadsBackEverySpanWritten) {
    uint32_t granted = platform::tree_memory_reserve(GetParam().wanted);
    if (granted == 0) return;
    std::vector<uint8_t> model(granted);
    std::mt19937 random(granted);
    for (uint32_t at = 0; at < granted; ++at) model[at] = uint8_t(random());
    // Filled in odd pieces, so that every piece after the first starts odd
    // in turn and many straddle the end of far memory.
    for (uint32_t at = 0; at < granted;) {
        uint32_t count = std::min<uint32_t>(granted - at, 1 + random() % 4999);
        platform::tree_memory_write(at, model.data() + at, uint16_t(count));
        at += count;
    }
    uint32_t boundary = std::min(GetParam().far_bytes & ~1u, granted);
    std::vector<std::pair<uint32_t, uint32_t>> spans = {
        {0, std::min<uint32_t>(granted, 0xFFFF)},
        {granted - 1, 1},
        {granted - std::min<uint32_t>(granted, 3), std::min<uint32_t>(granted, 3)},
    };
    for (uint32_t start : {boundary - std::min(boundary, 3u), boundary, boundary + 1}) {
        for (uint32_t count : {1u, 2u, 3u, 23u, 24u}) {
            if (start + count <= granted) spans.push_back({start, count});
        }
    }
    for (int i = 0; i < 2000; ++i) {
        uint32_t at = random() % granted;
        spans.push_back({at, std::min<uint32_t>(granted - at, 1 + random() % 300)});
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (auto span : spans) {
            std::vector<uint8_t> got(span.second, 0);
            platform::tree_memory_read(span.first, got.data(), uint16_t(span.second));
            ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin() + span.first))
                << "span at " << span.first << " of " << span.second << " bytes";
        }
        // Then the same spans rewritten with new bytes, one at a time, must
        // change those bytes alone (a pair's other byte stays).
        for (auto span : spans) {
            for (uint32_t k = 0; k < span.second; ++k) model[span.first + k] = uint8_t(random());
            platform::tree_memory_write(span.first, model.data() + span.first,
                                        uint16_t(span.second));
        }
    }
}

TEST_P(TreeMemory, FreesTheExtendedBlockAtTheEndOfTheRun) {
    platform::tree_memory_reserve(GetParam().wanted);
    dos_layer::release_tree_memory();
    const fake_dos::machine& m = fake_dos::current();
    EXPECT_TRUE(m.xms_blocks.empty());
    EXPECT_EQ(m.xms_free_kib, GetParam().free_kib);
    uint8_t byte = 0x5A;
    // Past the end of far memory there is nothing any more; a stray copy
    // must not reach memory through a stale handle.
    platform::tree_memory_read(GetParam().far_bytes + 10, &byte, 1);
    EXPECT_EQ(byte, 0x5A);
}

INSTANTIATE_TEST_SUITE_P(Areas, TreeMemory, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<memory_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
