// SPDX-License-Identifier: MIT
// The tree store over the in-memory double, with its block, its table of
// links and its memory a few records large: its packed head holds exactly
// the records that pack and gives their bytes back unchanged, and its reads
// see the file as written at every step, its flush leaves the file as
// written, and no link on disk ever leads to a record that is not there yet
// -- with the memory reached by address and by copies alone, and with
// records that do not start at multiples of 23.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "grown_tree.h"
#include "memory_platform.h"
#include "tree_bytes.h"
#include "tree_head.h"
#include "tree_store.h"
#include "tree_store_sizes.h"

namespace {

using bytes = std::vector<uint8_t>;
using memory_platform::current;

constexpr uint32_t record = 23;

bytes record_of(const std::string& call, const std::string& bbs, int32_t left, int32_t right) {
    std::string raw = record_bytes(call, bbs, left, right);
    return bytes(raw.begin(), raw.end());
}

bytes changed(bytes raw, uint32_t at, uint8_t value) {
    raw[at] = value;
    return raw;
}

struct head_case {
    const char* name;
    bytes raw;
    bool held;
};

std::vector<head_case> head_cases() {
    const int32_t far_link = int32_t(record * 40000);
    bytes plain = record_of("K1ABC", "DB0ABC", -1, 46);
    return {
        {"plain", plain, true},
        {"six_characters_and_far_links", record_of("ZZ9ZZZ", "GB7___", 0, far_link), true},
        {"no_bbs", record_of("9A1AA", "", -1, -1), true},
        {"digits_only", record_of("000000", "999999", 23, 23), true},
        {"small_letter", record_of("K1aBC", "DB0ABC", -1, -1), false},
        {"status_not_zero", changed(plain, 0, 1), false},
        {"byte_behind_the_call_zero", changed(record_of("K1AB", "DB0ABC", -1, -1), 1 + 5, 'X'),
         false},
        {"call_without_its_zero", changed(record_of("K1ABCD", "DB0ABC", -1, -1), 1 + 6, 'Q'),
         false},
        {"bbs_without_its_zero", changed(plain, 8 + 6, 'Q'), false},
        {"byte_behind_the_bbs_zero", changed(record_of("K1ABC", "DB0", -1, -1), 8 + 4, 0x01),
         false},
        {"blank_in_call", record_of("K1 BC", "DB0ABC", -1, -1), false},
        {"link_between_records", record_of("K1ABC", "DB0ABC", 24, -1), false},
        {"negative_link", record_of("K1ABC", "DB0ABC", -2, -1), false},
    };
}

class TreeHead : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        memory_platform::reset();
        current().tree_memory_bytes = 4096;
        current().tree_memory_flat = GetParam();
        tree_head::start(platform::tree_memory_reserve(4096));
    }
};

TEST_P(TreeHead, HoldsExactlyTheRecordsThatPack) {
    for (const head_case& c : head_cases()) {
        SCOPED_TRACE(c.name);
        tree_head::start(4096);
        ASSERT_TRUE(tree_head::add(0, c.raw.data()));
        uint8_t out[record];
        ASSERT_EQ(c.held, tree_head::get(0, out));
        if (c.held) EXPECT_EQ(c.raw, bytes(out, out + record));
    }
}

// Runs of places: records past a fragment are held where they lie, and a
// link to one of them packs.
TEST_P(TreeHead, HoldsRecordsPastAFragmentWhereTheyLie) {
    bytes root = record_of("KILO", "HUB1", -1, 27);
    bytes next = record_of("TANGO", "HUB2", 50, -1);
    bytes last = record_of("SIERRA", "HUB3", -1, -1);
    ASSERT_TRUE(tree_head::add(0, record_of("KILO", "HUB1", -1, -1).data()));
    ASSERT_TRUE(tree_head::add(27, record_of("TANGO", "HUB2", -1, -1).data()));
    ASSERT_TRUE(tree_head::add(50, last.data()));
    ASSERT_TRUE(tree_head::put(0, root.data()));
    ASSERT_TRUE(tree_head::put(27, next.data()));
    uint8_t out[record];
    std::vector<std::pair<uint32_t, bytes>> held = {{0, root}, {27, next}, {50, last}};
    for (const auto& [at, raw] : held) {
        ASSERT_TRUE(tree_head::get(at, out)) << at;
        EXPECT_EQ(raw, bytes(out, out + record)) << at;
    }
    EXPECT_FALSE(tree_head::get(23, out));
    EXPECT_EQ(tree_head::no_place, tree_head::place_at(23));
}

TEST_P(TreeHead, ForgetsWhatChangedAndWhatWasCutOff) {
    bytes raw = record_of("K1ABC", "DB0ABC", -1, -1);
    for (uint32_t i = 0; i < 4; ++i) tree_head::add(i * record, raw.data());
    uint8_t out[record];
    tree_head::forget(2 * record + 22, 1);
    EXPECT_TRUE(tree_head::get(1 * record, out));
    EXPECT_FALSE(tree_head::get(2 * record, out));
    EXPECT_TRUE(tree_head::get(3 * record, out));
    tree_head::cut_to(3 * record + 5);
    EXPECT_FALSE(tree_head::get(3 * record, out));
    EXPECT_TRUE(tree_head::put(2 * record, raw.data()));
    EXPECT_TRUE(tree_head::get(2 * record, out));
}

TEST_P(TreeHead, FindsEveryChangedRecordInOrder) {
    bytes raw = record_of("K1ABC", "DB0ABC", -1, -1);
    for (uint32_t i = 0; i < 40; ++i) tree_head::add(i * record, raw.data());
    for (uint32_t i : {33u, 2u, 17u, 16u, 31u}) tree_head::mark_changed(i);
    std::vector<uint32_t> found;
    for (uint32_t i = tree_head::next_changed(0); i != tree_head::no_place;
         i = tree_head::next_changed(i + 1)) {
        found.push_back(i);
        tree_head::clear_changed(i);
    }
    EXPECT_EQ((std::vector<uint32_t>{2, 16, 17, 31, 33}), found);
    EXPECT_EQ(tree_head::no_place, tree_head::next_changed(0));
}

INSTANTIATE_TEST_SUITE_P(Memory, TreeHead, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "by_address" : "by_copies");
                         });

// The store over the double's tree file, with the file as written beside it.
struct store_memory {
    const char* name;
    uint32_t bytes;  // the tree memory: a few records, or all of them
    bool flat;
};

class TreeStore : public testing::TestWithParam<store_memory> {
protected:
    void SetUp() override { memory_platform::reset(); }
    void TearDown() override {
        tree_store::abandon();
        if (tree_ != platform::no_handle) platform::close(tree_);
    }

    void start_with(const bytes& file) {
        if (tree_ != platform::no_handle) {
            tree_store::abandon();
            platform::close(tree_);
        }
        memory_platform::reset();
        current().tree_memory_bytes = GetParam().bytes;
        current().tree_memory_flat = GetParam().flat;
        current().files["KORVALD.HCB"].bytes = std::string(file.begin(), file.end());
        written_ = file;
        tree_ = platform::open_tree();
        ASSERT_TRUE(tree_store::attach(tree_, 1000));
    }

    bytes on_disk() const {
        const std::string& file = current().files["KORVALD.HCB"].bytes;
        return bytes(file.begin(), file.end());
    }

    void write(const bytes& raw, uint32_t offset) {
        ASSERT_TRUE(tree_store::write(offset, raw.data()));
        if (written_.size() < offset + raw.size()) written_.resize(offset + raw.size());
        std::copy(raw.begin(), raw.end(), written_.begin() + long(offset));
    }

    bytes read(uint32_t offset) {
        uint8_t raw[record];
        EXPECT_EQ(hcb_read_result::whole, tree_store::read(offset, raw)) << offset;
        return bytes(raw, raw + record);
    }

    // No record on disk links to a record that is written but not yet on
    // disk.  (Bytes of other writes may read as any link.)
    void expect_no_link_past_the_disk(const std::vector<uint32_t>& places) const {
        bytes file = on_disk();
        for (uint32_t at : places) {
            if (at + record > file.size()) continue;
            for (size_t field : {15u, 19u}) {
                int64_t link = int32_t(
                    uint32_t(file[at + field]) | uint32_t(file[at + field + 1]) << 8 |
                    uint32_t(file[at + field + 2]) << 16 | uint32_t(file[at + field + 3]) << 24);
                bool to_a_written_record =
                    link >= 0 && size_t(link) + record <= written_.size() &&
                    std::find(places.begin(), places.end(), uint32_t(link)) != places.end();
                ASSERT_FALSE(to_a_written_record && size_t(link) + record > file.size())
                    << "record " << at << " links to " << link << " of " << file.size();
            }
        }
    }

    void expect_reads_as_written(std::mt19937& random) {
        uint32_t length = 0;
        ASSERT_TRUE(tree_store::length(&length));
        ASSERT_EQ(written_.size(), length);
        for (int i = 0; i < 8 && !written_.empty(); ++i) {
            uint32_t offset = uint32_t(random() % written_.size());
            if (random() % 4 != 0) offset -= offset % record;
            uint8_t out[record];
            hcb_read_result got = tree_store::read(offset, out);
            if (written_.size() - offset < record) {
                ASSERT_EQ(hcb_read_result::short_read, got) << "at " << offset;
                continue;
            }
            ASSERT_EQ(hcb_read_result::whole, got) << "at " << offset;
            ASSERT_EQ(
                bytes(written_.begin() + long(offset), written_.begin() + long(offset + record)),
                bytes(out, out + record))
                << "at " << offset;
        }
    }

    platform::handle tree_ = platform::no_handle;
    bytes written_;
};

// What inserts write: a new record at the end, then its parent, read first,
// with one link changed to it; now and then an update of a record's texts,
// a record that does not pack, a write over the tail of the last record (a
// link into it), or a flush.  Some files start with a fragment after their
// first record, so that their records do not start at multiples of 23.
TEST_P(TreeStore, ReadsAsWrittenAndLeavesTheFileAsWritten) {
    const char* calls[] = {"K1ABC", "DL2XY", "9A1AA", "GB7XYZ", "w1aw", "N0CALL"};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        bytes start;
        std::vector<uint32_t> places;
        for (uint32_t i = 0; i < seed % 9; ++i) {
            places.push_back(uint32_t(start.size()));
            bytes raw = record_of(calls[i % 6], "HUB1", -1, -1);
            start.insert(start.end(), raw.begin(), raw.end());
            if (i == 0 && seed % 3 == 0) start.insert(start.end(), seed % 7 + 1, 0x55);
        }
        start_with(start);
        for (int step = 0; step < 300; ++step) {
            uint32_t what = random() % 20;
            if (what < 14 || places.empty()) {
                uint32_t end = uint32_t(written_.size());
                write(record_of(calls[random() % 6], "HUB" + std::to_string(random() % 9), -1, -1),
                      end);
                if (!places.empty()) {
                    uint32_t parent = places[random() % places.size()];
                    bytes linked = read(parent);
                    uint32_t field = random() % 2 ? 15 : 19;
                    for (uint32_t k = 0; k < 4; ++k) linked[field + k] = uint8_t(end >> (8 * k));
                    write(linked, parent);
                }
                places.push_back(end);
            } else if (what < 17) {
                uint32_t at = places[random() % places.size()];
                bytes raw = read(at);
                raw[8] = uint8_t('A' + random() % 26);
                if (random() % 3 == 0) raw[0] = 1;
                write(raw, at);
            } else if (what < 18 && written_.size() > 2 * record) {
                // Over the tail of the last record: it is no record any more.
                uint32_t at = uint32_t(written_.size()) - 1 - random() % 20;
                write(record_of(calls[random() % 6], "HUB0", -1, -1), at);
                while (!places.empty() && places.back() + record > at) places.pop_back();
                places.push_back(at);
            } else {
                ASSERT_TRUE(tree_store::flush());
                ASSERT_EQ(written_, on_disk());
            }
            expect_no_link_past_the_disk(places);
            expect_reads_as_written(random);
        }
        ASSERT_TRUE(tree_store::flush());
        EXPECT_EQ(written_, on_disk());
    }
}

// A tree already on disk is read into the head at the opening: its records
// read back as they are, those that pack and those that do not, before and
// after a fragment.
TEST_P(TreeStore, TreeOnDiskReadsAsItIs) {
    bytes file;
    for (uint32_t i = 0; i < 12; ++i) {
        uint32_t next = uint32_t(file.size()) + record + (i == 4 ? 3 : 0);
        bytes raw =
            record_of(i % 3 == 0 ? "k1abc" : "K1ABC", "HUB1", -1, i + 1 < 12 ? int32_t(next) : -1);
        file.insert(file.end(), raw.begin(), raw.end());
        if (i == 4) file.insert(file.end(), 3, 0x55);  // a fragment
    }
    file.push_back(0x55);  // and one at the end
    start_with(file);
    std::mt19937 random(7);
    for (int i = 0; i < 50; ++i) expect_reads_as_written(random);
}

// A full disk while a block goes out: the file keeps every record that
// fitted, each before any link to it, and the store writes nothing more.
TEST_P(TreeStore, FullDiskKeepsWhatFittedAndNoLinkToWhatDidNot) {
    for (int64_t room = 0; room <= 12 * record; room += 5) {
        SCOPED_TRACE("room " + std::to_string(room));
        start_with(record_of("KILO", "HUB1", -1, -1));
        current().faults.disk_capacity = int64_t(record) + room;
        std::vector<uint32_t> places = {0};
        bool all = true;
        for (uint32_t i = 0; i < 12 && all; ++i) {
            uint32_t end = uint32_t(written_.size());
            bytes raw = record_of("N" + std::to_string(i), "HUB2", -1, -1);
            all = tree_store::write(end, raw.data());
            if (!all) break;
            written_.insert(written_.end(), raw.begin(), raw.end());
            uint32_t parent = places.back();
            bytes linked = read(parent);
            for (uint32_t k = 0; k < 4; ++k) linked[19 + k] = uint8_t(end >> (8 * k));
            all = tree_store::write(parent, linked.data());
            std::copy(linked.begin(), linked.end(), written_.begin() + long(parent));
            places.push_back(end);
        }
        if (all) all = tree_store::flush();
        bytes file = on_disk();
        if (all) EXPECT_EQ(written_, file);
        // Room for one record more and the log of the links (12 bytes, and 28
        // for each of the thirteen records) lets every write through.
        EXPECT_TRUE(all ||
                    current().faults.disk_capacity < int64_t(written_.size()) + 23 + 12 + 13 * 28);
        for (uint32_t at : places) {
            if (at + record > file.size()) continue;
            int32_t right = int32_t(uint32_t(file[at + 19]) | uint32_t(file[at + 20]) << 8 |
                                    uint32_t(file[at + 21]) << 16 | uint32_t(file[at + 22]) << 24);
            EXPECT_TRUE(right == -1 || size_t(right) + record <= file.size())
                << at << " links to " << right << " of " << file.size();
        }
        if (!all) {
            bytes raw = record_of("LATE", "HUB3", -1, -1);
            uint32_t length = 0;
            ASSERT_TRUE(tree_store::length(&length));
            EXPECT_FALSE(tree_store::write(length, raw.data()));
        }
    }
}

// The writes a flush makes of changed records the head holds: a record
// whose links alone changed writes them alone; one whose texts changed
// writes from its start; changed neighbours go out in one write, from the
// first one's changed bytes, as many as span_records and the block hold.
struct change_case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> changes;  // (record, byte that changes)
    std::vector<std::string> writes;
};

class ChangedRecords : public testing::TestWithParam<change_case> {};

TEST_P(ChangedRecords, WriteWhatChangedAndTheRecordsBetween) {
    // This build's block of three records bounds the spans below span_records.
    static_assert(tree_store_sizes::block_records == 3 && tree_store_sizes::span_records > 3,
                  "the cases' spans of three records");
    memory_platform::reset();
    current().tree_memory_bytes = 1 << 20;
    bytes file;
    for (uint32_t i = 0; i < 12; ++i) {
        bytes raw = record_of("K" + std::to_string(i) + "ABC", "HUB1", -1, -1);
        file.insert(file.end(), raw.begin(), raw.end());
    }
    current().files["KORVALD.HCB"].bytes = std::string(file.begin(), file.end());
    platform::handle tree = platform::open_tree();
    ASSERT_TRUE(tree_store::attach(tree, 0));
    for (const auto& [index, at] : GetParam().changes) {
        bytes raw(file.begin() + long(index * record),
                  file.begin() + long(index * record + record));
        raw[at] = at >= 15 ? 0x17 : 'Q';  // a link to the record at 23, or a BBS letter
        for (uint32_t k = at >= 15 ? 1 : 0; k < (at >= 15 ? 4u : 0u); ++k) raw[at + k] = 0;
        ASSERT_TRUE(tree_store::write(index * record, raw.data()));
        std::copy(raw.begin(), raw.end(), file.begin() + long(index * record));
    }
    current().log.clear();
    ASSERT_TRUE(tree_store::flush());
    std::vector<std::string> writes;
    for (const std::string& line : current().log)
        if (line.rfind("write KORVALD.HCB", 0) == 0) writes.push_back(line.substr(18));
    EXPECT_EQ(GetParam().writes, writes);
    EXPECT_EQ(std::string(file.begin(), file.end()), current().files["KORVALD.HCB"].bytes);
    tree_store::abandon();
    platform::close(tree);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedRecords,
    testing::Values(change_case{"left_link", {{2, 15}}, {"@61 8"}},
                    change_case{"right_link", {{2, 19}}, {"@61 8"}},
                    change_case{"both_links", {{2, 15}, {2, 19}}, {"@61 8"}},
                    change_case{"bbs", {{2, 8}}, {"@46 23"}},
                    change_case{"bbs_then_link", {{2, 8}, {2, 19}}, {"@46 23"}},
                    change_case{"link_then_bbs", {{2, 19}, {2, 8}}, {"@46 23"}},
                    change_case{"two_apart", {{2, 15}, {4, 19}}, {"@61 8", "@107 8"}},
                    change_case{"neighbours", {{2, 15}, {3, 19}}, {"@61 31"}},
                    change_case{"neighbour_with_a_new_bbs", {{2, 15}, {3, 8}}, {"@61 31"}},
                    change_case{"five_in_a_row",
                                {{1, 15}, {2, 15}, {3, 15}, {4, 15}, {5, 15}},
                                {"@38 54", "@107 31"}}),
    [](const testing::TestParamInfo<change_case>& info) { return info.param.name; });

// A link set alone (write_link) makes the same calls, in the same order,
// as the record read whole and written back with that link changed: for a
// record the head holds, one on disk it does not hold, one still in the
// block, and when a write fails on a full disk.  Each run links new
// records below records on disk and below new ones, until the changes go
// out on their own (the journal's bound, the table of held pieces) and at
// the flush.
struct link_case {
    const char* name;
    uint32_t memory;        // the tree memory: all records, a few, or none
    uint32_t parent_every;  // every this many links, the parent is a new record
    int64_t disk_capacity;  // -1: no limit
};

class LinkAlone : public testing::TestWithParam<link_case> {};

struct link_run {
    std::vector<std::string> log;
    std::string file;
    std::vector<bool> results;
};

link_run run_links(const link_case& c, bool alone) {
    memory_platform::reset();
    current().tree_memory_bytes = c.memory;
    bytes file;
    for (uint32_t i = 0; i < 8; ++i) {
        bytes raw = record_of("K" + std::to_string(i) + "ABC", "HUB" + std::to_string(i), -1, -1);
        file.insert(file.end(), raw.begin(), raw.end());
    }
    current().files["KORVALD.HCB"].bytes = std::string(file.begin(), file.end());
    current().faults.disk_capacity = c.disk_capacity;
    platform::handle tree = platform::open_tree();
    link_run run;
    if (!tree_store::attach(tree, 100)) return run;
    uint32_t end = uint32_t(file.size());
    std::vector<uint32_t> new_places;
    bool going = true;
    for (uint32_t i = 0; i < 40 && going; ++i) {
        bytes raw = record_of("N" + std::to_string(i), "HUB9", -1, -1);
        going = tree_store::write(end, raw.data());
        run.results.push_back(going);
        if (!going) break;
        uint32_t parent = i % c.parent_every == 0 && !new_places.empty()
                              ? new_places[i % new_places.size()]
                              : (i % 8) * record;
        uint32_t link_at = i / 8 % 2 == 0 ? 19u : 15u;
        uint8_t linked[record];
        going = (alone ? tree_store::read_passing(parent, linked)
                       : tree_store::read(parent, linked)) == hcb_read_result::whole;
        for (uint32_t k = 0; k < 4; ++k) linked[link_at + k] = uint8_t(end >> (8 * k));
        if (going) {
            going = alone ? tree_store::write_link(parent, linked, link_at)
                          : tree_store::write(parent, linked);
        }
        run.results.push_back(going);
        new_places.push_back(end);
        end += record;
    }
    run.results.push_back(going && tree_store::flush());
    run.results.push_back(tree_store::failure() == tree_store::store_failure::none);
    tree_store::abandon();
    platform::close(tree);
    run.log = current().log;
    run.file = current().files["KORVALD.HCB"].bytes;
    return run;
}

TEST_P(LinkAlone, WritesAsTheWholeRecordWould) {
    link_run whole = run_links(GetParam(), false);
    link_run alone = run_links(GetParam(), true);
    ASSERT_FALSE(whole.log.empty());
    EXPECT_EQ(whole.results, alone.results);
    EXPECT_EQ(whole.log, alone.log);
    EXPECT_EQ(whole.file, alone.file);
    bool full = GetParam().disk_capacity >= 0;
    EXPECT_EQ(full,
              std::find(alone.results.begin(), alone.results.end(), false) != alone.results.end());
}

INSTANTIATE_TEST_SUITE_P(Links, LinkAlone,
                         testing::Values(link_case{"held_on_disk", 1 << 20, 1000, -1},
                                         link_case{"on_disk_not_held", 0, 1000, -1},
                                         link_case{"few_held", 5 * 14 + 4, 1000, -1},
                                         link_case{"in_the_block", 1 << 20, 2, -1},
                                         link_case{"in_the_block_not_held", 0, 2, -1},
                                         link_case{"full_disk_held", 1 << 20, 3, 8 * record + 300},
                                         link_case{"full_disk_not_held", 0, 3, 8 * record + 300}),
                         [](const testing::TestParamInfo<link_case>& info) {
                             return info.param.name;
                         });

// A merge writes less than twice the tree it leaves into the tree file,
// random and sorted, into no tree and into one of as many records: each
// record's links go out alone after the record.
struct merge_size_case {
    const char* name;
    grown_order order;
    bool into_a_tree;
};

class MergeWrites : public testing::TestWithParam<merge_size_case> {};

TEST_P(MergeWrites, LessThanTwiceTheTree) {
    memory_platform::reset();
    current().tree_memory_bytes = 1 << 20;  // the head holds the whole tree
    std::string list;
    for (const grown_entry& e : random_entries(3000, GetParam().order, 11))
        list += e.call + " @ " + e.bbs + "\r\n";
    current().files["KORVALD.HBB"].bytes = list;
    if (GetParam().into_a_tree) {
        std::vector<grown_entry> old = random_entries(3000, grown_order::random, 12);
        for (grown_entry& e : old) e.status = 0;
        current().files["KORVALD.HCB"].bytes = grown_tree(old);
    }
    current().keys = {'Y'};
    memory_platform::settle_disk();
    ASSERT_EQ(0, memory_platform::run_veltrim()) << current().console;
    uint64_t written = 0;
    for (const std::string& line : current().log) {
        if (line.rfind("write KORVALD.HCB @", 0) != 0) continue;
        written += std::stoul(line.substr(line.rfind(' ') + 1));
    }
    uint64_t size = current().files["KORVALD.HCB"].bytes.size();
    EXPECT_LT(written, 2 * size) << written << " bytes into a tree of " << size;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MergeWrites,
    testing::Values(merge_size_case{"random_into_no_tree", grown_order::random, false},
                    merge_size_case{"sorted_into_no_tree", grown_order::sorted, false},
                    merge_size_case{"random_into_a_tree", grown_order::random, true},
                    merge_size_case{"sorted_into_a_tree", grown_order::sorted, true}),
    [](const testing::TestParamInfo<merge_size_case>& info) { return info.param.name; });

// The tree memory a run asks for: 16 bytes for each record the tree may
// come to hold, its own, a fragment's place and one a line of the list.
struct memory_case {
    const char* name;
    uint32_t tree_records;
    uint32_t list_lines;
    uint32_t tree_tail;  // bytes of a fragment behind the records
};

class TreeMemory : public testing::TestWithParam<memory_case> {};

TEST_P(TreeMemory, AskedForTheTreeAndTheList) {
    memory_platform::reset();
    std::string list;
    for (const grown_entry& e : random_entries(GetParam().list_lines, grown_order::random, 5))
        list += e.call + " @ " + e.bbs + "\r\n";
    current().files["KORVALD.HBB"].bytes = list;
    if (GetParam().tree_records != 0 || GetParam().tree_tail != 0) {
        std::vector<grown_entry> old =
            random_entries(GetParam().tree_records, grown_order::random, 6);
        for (grown_entry& e : old) e.status = 0;
        current().files["KORVALD.HCB"].bytes =
            grown_tree(old) + std::string(GetParam().tree_tail, '\x01');
    }
    current().keys = {'Y'};
    memory_platform::settle_disk();
    ASSERT_EQ(0, memory_platform::run_veltrim()) << current().console;
    uint32_t records = GetParam().tree_records + 1 + GetParam().list_lines;
    EXPECT_EQ(current().tree_memory_wanted, 16 * records);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, TreeMemory,
    testing::Values(memory_case{"no_tree_no_list", 0, 0, 0}, memory_case{"no_tree", 0, 700, 0},
                    memory_case{"no_list", 900, 0, 0}, memory_case{"both", 900, 700, 0},
                    memory_case{"both_and_a_fragment", 900, 700, 11}),
    [](const testing::TestParamInfo<memory_case>& info) { return info.param.name; });

TEST(TreeMemoryBound, AtMostAnXmsBlockHowEverLongTheTreeAndTheList) {
    constexpr uint32_t most = 0xFFFFu * 1024u;
    EXPECT_EQ(most, tree_store_sizes::memory_wanted(0xFFFFFFFFu, 0xFFFFFFFFu));
    EXPECT_EQ(most, tree_store_sizes::memory_wanted(0xFFFFFFFFu, 0));
    EXPECT_EQ(most, tree_store_sizes::memory_wanted(0, 0xFFFFFFFFu));
    EXPECT_EQ(most, tree_store_sizes::memory_wanted(23 * 4000000u, 1000000u));
    EXPECT_EQ(16u * 4000000u, tree_store_sizes::memory_wanted(23 * 3000000u, 999999u));
}

INSTANTIATE_TEST_SUITE_P(Memory, TreeStore,
                         testing::Values(store_memory{"few_records_by_address", 5 * 14 + 4, true},
                                         store_memory{"few_records_by_copies", 5 * 14 + 4, false},
                                         store_memory{"all_records_by_copies", 1 << 20, false},
                                         store_memory{"no_memory", 0, true}),
                         [](const testing::TestParamInfo<store_memory>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
