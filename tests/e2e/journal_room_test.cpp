// SPDX-License-Identifier: MIT
// Whole runs around the tree's journal on a POSIX host: an update-only
// merge of a large tree on a disk with little room beyond the passes' (the
// journal is bounded, so it fits), and names under KORVALD.HCJ that cannot
// be a journal (a directory, a FIFO, a dangling symlink, a link to
// /dev/zero, a file the run may not read), which stop the run before
// anything is touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "grown_tree.h"
#include "list_and_tree.h"
#include "small_disk.h"
#include "station.h"

namespace {

using namespace e2e;

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

long pages(size_t bytes) { return long((bytes + 4095) / 4096 * 4096); }

// Six-character calls, distinct, in a shuffled order so that the grown tree
// is of a usual depth.
std::vector<std::string> distinct_calls(uint32_t n) {
    std::vector<std::string> calls;
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (uint32_t k = 0; k < n; ++k) {
        std::string call = "C";
        for (uint32_t v = k, i = 0; i < 5; ++i, v /= 36) call += digits[v % 36];
        calls.push_back(call);
    }
    std::mt19937 random(24);
    std::shuffle(calls.begin(), calls.end(), random);
    return calls;
}

// Every BBS of a 100,000-record tree changed: the tree does not grow by a
// byte, and the journal's bound keeps the run within 1.5 MiB beyond what the
// tree, the list and the passes' new list take.
TEST(UpdateOnlyMerge, FitsANearlyFullDisk) {
    const uint32_t n = 100000;
    std::vector<std::string> calls = distinct_calls(n);
    std::vector<grown_entry> entries;
    std::vector<std::string> lines;
    for (const std::string& call : calls) {
        entries.push_back({0, call, "OLDHUB"});
        lines.push_back(call + " @ NEWHUB");
    }
    std::string tree = grown_tree(entries);
    std::string list = list_of(lines);

    station s(false);
    small_disk disk(s.root, std::to_string(pages(tree.size()) + 2 * pages(list.size()) +
                                           3 * 512 * 1024 + 4096));
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.why_not();
    ASSERT_EQ(0, mkdir(s.system.c_str(), 0755));
    write_file(s.tree_path(), tree);
    write_file(s.list_path(), list);

    run_options options;
    options.key = "Y";
    options.env = {"TMPDIR=" + s.tmp};
    run_result result = run_veltrim(s, options);

    ASSERT_FALSE(result.hung);
    EXPECT_TRUE(result.exited_with(0)) << shown(result.out.substr(result.out.size() - 120));
    EXPECT_TRUE(ends_with(result.out, "Done, 0 record written\r\n\r\n"));
    EXPECT_EQ(std::vector<std::string>{"KORVALD.HCB"}, names_in(s.system)) << "journal left";
    std::string after = read_file(s.tree_path());
    EXPECT_EQ(tree.size(), after.size()) << "an update-only merge grew the tree";
    tree_walk walk = walk_tree(after);
    ASSERT_TRUE(walk.sound);
    EXPECT_EQ(size_t(n), walk.calls.size());
    std::map<std::string, std::string> heads = record_heads(after);
    size_t changed = 0;
    for (const std::string& call : calls) {
        std::string head = heads[call];
        if (head.size() == 15 && head.compare(8, 7, std::string("NEWHUB\0", 7)) == 0) ++changed;
    }
    EXPECT_EQ(size_t(n), changed) << "records without their new BBS";
}

}  // namespace
