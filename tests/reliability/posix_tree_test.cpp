// The POSIX layer's tree file, alone over a real file: its packed head
// (tree_head) holds exactly the records that pack and gives their bytes back
// unchanged, and its gathered writes (tree_writes), with a head, a block and
// a table of links a few records large, read like the file as written at
// every step, leave the file as written after a flush, and never leave a
// link on disk to a record that is not there yet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "tree_bytes.h"
#include "tree_disk.h"
#include "tree_head.h"
#include "tree_writes.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr uint32_t record = 23;

bytes record_of(const std::string& call, const std::string& bbs, int32_t left, int32_t right) {
    std::string raw = record_bytes(call, bbs, left, right);
    return bytes(raw.begin(), raw.end());
}

struct head_case {
    const char* name;
    bytes raw;
    bool held;
};

bytes changed(bytes raw, uint32_t at, uint8_t value) {
    raw[at] = value;
    return raw;
}

std::vector<head_case> head_cases() {
    const int32_t last_link = int32_t(record * (0xFFFFFFu - 1));
    bytes plain = record_of("K1ABC", "DB0ABC", -1, 46);
    return {
        {"plain", plain, true},
        {"six_characters_and_farthest_links", record_of("ZZ9ZZZ", "GB7___", 0, last_link), true},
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
        {"link_too_far", record_of("K1ABC", "DB0ABC", -1, last_link + int32_t(record)), false},
        {"negative_link", record_of("K1ABC", "DB0ABC", -2, -1), false},
    };
}

TEST(PosixTreeHead, HoldsExactlyTheRecordsThatPack) {
    for (const head_case& c : head_cases()) {
        SCOPED_TRACE(c.name);
        tree_head head;  // empty: the record at 0 extends it
        head.put(0, c.raw.data());
        uint8_t out[record];
        ASSERT_EQ(c.held, head.get(0, out));
        if (c.held) EXPECT_EQ(c.raw, bytes(out, out + record));
    }
}

TEST(PosixTreeHead, ForgetsWhatChangedAndWhatWasCutOff) {
    tree_head head;
    bytes raw = record_of("K1ABC", "DB0ABC", -1, -1);
    for (uint64_t i = 0; i < 4; ++i) head.put(i, raw.data());
    uint8_t out[record];
    head.forget(2 * record + 22, 1);
    EXPECT_TRUE(head.get(1, out));
    EXPECT_FALSE(head.get(2, out));
    EXPECT_TRUE(head.get(3, out));
    head.cut_to(3 * record + 5);
    EXPECT_FALSE(head.get(3, out));
    head.put(5, raw.data());  // not next to the last one held
    EXPECT_FALSE(head.get(5, out));
    head.put(2, raw.data());
    EXPECT_TRUE(head.get(2, out));
}

// A temporary file that the writes go to, with the file as written beside it.
class GatheredTreeWrites : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/posix-tree-XXXXXX";
        fd_ = mkstemp(name);
        ASSERT_GE(fd_, 0);
        unlink(name);
    }
    void TearDown() override {
        writes_.abandon();
        close(fd_);
    }

    void start_with(const bytes& file) {
        ASSERT_EQ(ssize_t(file.size()), pwrite(fd_, file.data(), file.size(), 0));
        written_ = file;
        ASSERT_TRUE(disk_.attach(fd_));
        writes_.attach(fd_, &disk_);
    }

    bytes on_disk() const {
        bytes file(size_t(lseek(fd_, 0, SEEK_END)));
        EXPECT_EQ(ssize_t(file.size()), pread(fd_, file.data(), file.size(), 0));
        return file;
    }

    void write(const bytes& raw, uint64_t offset) {
        ASSERT_TRUE(writes_.write(raw.data(), uint32_t(raw.size()), offset));
        if (written_.size() < offset + raw.size()) written_.resize(offset + raw.size());
        std::copy(raw.begin(), raw.end(), written_.begin() + long(offset));
    }

    // No record on disk links to a record that is written but not yet on
    // disk.  (Bytes of other writes may read as any link.)
    void expect_no_link_past_the_disk() const {
        bytes file = on_disk();
        for (size_t at = 0; at + record <= file.size(); at += record) {
            for (size_t field : {15u, 19u}) {
                int64_t link = int32_t(
                    uint32_t(file[at + field]) | uint32_t(file[at + field + 1]) << 8 |
                    uint32_t(file[at + field + 2]) << 16 | uint32_t(file[at + field + 3]) << 24);
                bool to_a_written_record =
                    link >= 0 && link % record == 0 && size_t(link) + record <= written_.size();
                ASSERT_FALSE(to_a_written_record && size_t(link) + record > file.size())
                    << "record " << at << " links to " << link << " of " << file.size();
            }
        }
    }

    void expect_reads_as_written(std::mt19937& random) {
        ASSERT_EQ(written_.size(), writes_.length());
        for (int i = 0; i < 8 && !written_.empty(); ++i) {
            uint64_t offset = random() % written_.size();
            if (random() % 4 != 0) offset -= offset % record;
            uint8_t out[record];
            ssize_t got = writes_.read(out, record, offset);
            size_t expected = std::min<size_t>(record, written_.size() - offset);
            ASSERT_EQ(ssize_t(expected), got) << "at " << offset;
            ASSERT_EQ(
                bytes(written_.begin() + long(offset), written_.begin() + long(offset + expected)),
                bytes(out, out + expected))
                << "at " << offset;
        }
    }

    int fd_ = -1;
    tree_disk disk_;
    tree_writes writes_;
    bytes written_;
};

// What an insert writes: a new record at the end, then its parent, read
// first, with one link changed to it; now and then an update of a record's
// texts, a record that does not pack, or a write of another size.
TEST_F(GatheredTreeWrites, ReadAsWrittenAndLeaveTheFileAsWritten) {
    const char* calls[] = {"K1ABC", "DL2XY", "9A1AA", "GB7XYZ", "w1aw", "N0CALL"};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        bytes start;
        for (uint32_t i = 0; i < seed % 9; ++i) {
            bytes raw = record_of(calls[i % 6], "HUB1", -1, -1);
            start.insert(start.end(), raw.begin(), raw.end());
        }
        writes_.abandon();
        ASSERT_EQ(0, ftruncate(fd_, 0));
        start_with(start);
        for (int step = 0; step < 300; ++step) {
            uint32_t records = uint32_t(written_.size() / record);
            uint32_t what = random() % 20;
            if (what < 14 || records == 0) {
                uint64_t end = written_.size();
                write(record_of(calls[random() % 6], "HUB" + std::to_string(random() % 9), -1, -1),
                      end);
                if (records > 0 && end % record == 0) {
                    uint64_t parent = (random() % records) * record;
                    uint8_t raw[record];
                    ASSERT_EQ(ssize_t(record), writes_.read(raw, record, parent));
                    bytes linked(raw, raw + record);
                    uint32_t field = random() % 2 ? 15 : 19;
                    for (uint32_t k = 0; k < 4; ++k) linked[field + k] = uint8_t(end >> (8 * k));
                    write(linked, parent);
                }
            } else if (what < 16) {
                uint64_t at = (random() % records) * record;
                bytes raw(written_.begin() + long(at), written_.begin() + long(at + record));
                raw[8] = uint8_t('A' + random() % 26);
                if (random() % 3 == 0) raw[0] = 1;
                write(raw, at);
            } else if (what < 18) {
                uint64_t at = random() % written_.size();
                bytes odd(1 + random() % 30, uint8_t(random()));
                write(odd, at);
            } else {
                ASSERT_TRUE(writes_.flush());
                ASSERT_EQ(written_, on_disk());
            }
            if (written_.size() % record == 0) expect_no_link_past_the_disk();
            expect_reads_as_written(random);
        }
        ASSERT_TRUE(writes_.flush());
        EXPECT_EQ(written_, on_disk());
    }
}

// A tree already on disk is read into the head at the opening: its records
// read back as they are, those that pack and those that do not.
TEST_F(GatheredTreeWrites, TreeOnDiskReadsAsItIs) {
    bytes file;
    for (uint32_t i = 0; i < 12; ++i) {
        bytes raw = record_of(i % 3 == 0 ? "k1abc" : "K1ABC", "HUB1",
                              i > 0 ? int32_t((i - 1) * record) : -1, -1);
        file.insert(file.end(), raw.begin(), raw.end());
    }
    file.push_back(0x55);  // a fragment at the end
    start_with(file);
    std::mt19937 random(7);
    for (int i = 0; i < 50; ++i) expect_reads_as_written(random);
}

}  // namespace
