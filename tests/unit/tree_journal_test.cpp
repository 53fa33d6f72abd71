// SPDX-License-Identifier: MIT
// The log of writes into the tree and the tree's recovery, over the
// in-memory station: a complete log is made in the tree and removed; a log
// cut short or damaged anywhere, or one that writes beyond the tree, is
// removed and changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_platform.h"
#include "platform.h"
#include "tree_journal.h"
#include "tree_recovery.h"

namespace {

using memory_platform::current;

const char* const tree_name = "KORVALD.HCB";
const char* const log_name = "KORVALD.HCJ";

struct write_entry {
    uint32_t offset;
    std::string bytes;
};

const std::string old_tree(100, 'o');
const std::vector<write_entry> writes = {
    {15, "\x17\0\0\0"}, {0, std::string(15, 'a')}, {96, "\xFF\xFF\xFF\xFF"}, {40, "b"}};

std::string tree_with_writes() {
    std::string tree = old_tree;
    for (const write_entry& w : writes) tree.replace(w.offset, w.bytes.size(), w.bytes);
    return tree;
}

// The log of `writes`, committed by the journal over a fresh station.
std::string committed_log() {
    memory_platform::reset();
    current().files[tree_name].bytes = old_tree;
    tree_journal::forget();
    EXPECT_TRUE(tree_journal::begin());
    for (const write_entry& w : writes)
        EXPECT_TRUE(tree_journal::add(w.offset, w.bytes.data(), uint32_t(w.bytes.size())));
    EXPECT_TRUE(tree_journal::commit());
    std::string log = current().files[log_name].bytes;
    tree_journal::forget();
    return log;
}

// The tree after a recovery that finds this log beside the old tree.
std::string recovered_tree(const std::string& log) {
    memory_platform::reset();
    current().files[tree_name].bytes = old_tree;
    current().files[log_name].bytes = log;
    recover_tree();
    EXPECT_EQ(current().files.count(log_name), 0u) << "the log is left";
    return current().files[tree_name].bytes;
}

TEST(TreeJournal, CompleteLogIsMadeInTheTreeAndRemoved) {
    std::string log = committed_log();
    EXPECT_EQ(log.substr(0, 4), "KVJ1");
    EXPECT_EQ(recovered_tree(log), tree_with_writes());
    // The tree's bytes were synced before the log went.
    EXPECT_EQ(current().disk.unsynced.count(current().files[tree_name].node), 0u);
}

TEST(TreeJournal, LogCutShortAnywhereChangesNothing) {
    std::string log = committed_log();
    for (size_t length = 0; length < log.size(); ++length)
        EXPECT_EQ(recovered_tree(log.substr(0, length)), old_tree) << "cut to " << length;
}

TEST(TreeJournal, LogWithAnyByteChangedChangesNothing) {
    std::string log = committed_log();
    for (size_t at = 0; at < log.size(); ++at) {
        std::string damaged = log;
        damaged[at] = char(damaged[at] ^ 0x20);
        EXPECT_EQ(recovered_tree(damaged), old_tree) << "byte " << at;
    }
}

TEST(TreeJournal, LogBeyondTheTreeIsNotThisTreesAndChangesNothing) {
    memory_platform::reset();
    current().files[tree_name].bytes = old_tree;
    tree_journal::forget();
    ASSERT_TRUE(tree_journal::begin());
    ASSERT_TRUE(tree_journal::add(0, "x", 1));
    ASSERT_TRUE(tree_journal::add(98, "\xFF\xFF\xFF", 3));  // one byte past the end
    ASSERT_TRUE(tree_journal::commit());
    std::string log = current().files[log_name].bytes;
    tree_journal::forget();
    EXPECT_EQ(recovered_tree(log), old_tree);
}

// A log written over a longer one: only the new one counts.
TEST(TreeJournal, NewLogOverALongerOneHoldsOnlyItsOwnWrites) {
    memory_platform::reset();
    current().files[tree_name].bytes = old_tree;
    tree_journal::forget();
    ASSERT_TRUE(tree_journal::begin());
    for (const write_entry& w : writes)
        ASSERT_TRUE(tree_journal::add(w.offset, w.bytes.data(), uint32_t(w.bytes.size())));
    ASSERT_TRUE(tree_journal::commit());
    ASSERT_TRUE(tree_journal::begin());
    ASSERT_TRUE(tree_journal::add(50, "new", 3));
    ASSERT_TRUE(tree_journal::commit());
    std::string log = current().files[log_name].bytes;
    tree_journal::forget();
    std::string expected = old_tree;
    expected.replace(50, 3, "new");
    EXPECT_EQ(recovered_tree(log), expected);
}

// A log of many writes spans many of the writer's buffers.
TEST(TreeJournal, LongLogIsMadeWhole) {
    memory_platform::reset();
    std::string tree(23 * 1000, 'o');
    current().files[tree_name].bytes = tree;
    tree_journal::forget();
    ASSERT_TRUE(tree_journal::begin());
    for (uint32_t k = 0; k < 1000; k += 3) {
        std::string bytes = k % 2 == 0 ? std::string(23, char('a' + k % 26)) : "\x17\0\0\0";
        ASSERT_TRUE(tree_journal::add(k * 23, bytes.data(), uint32_t(bytes.size())));
        tree.replace(k * 23, bytes.size(), bytes);
    }
    ASSERT_TRUE(tree_journal::commit());
    std::string log = current().files[log_name].bytes;
    tree_journal::forget();
    current().files[log_name].bytes = log;
    current().files[tree_name].bytes = std::string(23 * 1000, 'o');
    recover_tree();
    EXPECT_EQ(current().files[tree_name].bytes, tree);
}

TEST(TreeJournal, RecoveryWithoutALogTouchesNothing) {
    memory_platform::reset();
    current().files[tree_name].bytes = old_tree;
    recover_tree();
    EXPECT_EQ(current().files[tree_name].bytes, old_tree);
    EXPECT_TRUE(current().log.empty());
}

TEST(TreeJournal, CrcIsTheOneOfZip) {
    const uint8_t check[] = "123456789";
    EXPECT_EQ(tree_journal::crc32(0, check, 9), 0xCBF43926u);
}

}  // namespace
