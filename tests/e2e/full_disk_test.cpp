// SPDX-License-Identifier: MIT
// Host-only end-to-end tests on a real full disk: the station (and, for
// pass 1, the buckets' TMPDIR) on a small tmpfs.  Each run must stop with
// its one-line message and exit code 1, keep the list complete and not
// delete it, leave nothing behind, and lose nothing for the next run.
// Skipped where mounting is not permitted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "list_and_tree.h"
#include "small_disk.h"
#include "station.h"

namespace {

using namespace e2e;

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class FullDisk : public ::testing::Test {
protected:
    void mount_station(const char* size) {
        disk.reset(new small_disk(s.root, size));
        if (!disk->mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk->why_not();
        ASSERT_EQ(0, mkdir(s.system.c_str(), 0755));
    }
    void resize(const char* size) { ASSERT_TRUE(disk->resize(size)); }
    run_result run_y(const std::string& tmpdir, run_options options = {}) {
        options.key = "Y";
        options.env = {"TMPDIR=" + tmpdir};
        return run_veltrim(s, options);
    }
    void expect_stopped(const run_result& result, const char* message) {
        EXPECT_TRUE(result.exited_with(1)) << "status " << result.status;
        EXPECT_TRUE(ends_with(result.out, std::string(message) + "\r\n"))
            << "last output: " << shown(result.out.substr(result.out.size() - 120));
        EXPECT_EQ(std::string::npos, result.out.find("Done,"));
        EXPECT_EQ("", result.err);
    }

    station s{false};
    std::unique_ptr<small_disk> disk;  // declared after s: unmounted before s is removed
};

TEST_F(FullDisk, BucketsFillTheDiskInPassOne) {
    mount_station("64k");
    std::string tmpdir = s.root + "/tmp";
    ASSERT_EQ(0, mkdir(tmpdir.c_str(), 0777));
    std::string list = list_of(
        numbered_entries(3000));  // 14 bytes a line, 42,000 bytes: list and buckets do not fit
    write_file(s.list_path(), list);

    run_result result = run_y(tmpdir);

    expect_stopped(result, "Cannot write temporary file.");
    EXPECT_EQ(std::string::npos, result.out.find("Reassembing")) << "should stop while splitting";
    EXPECT_EQ(list, read_file(s.list_path()));
    EXPECT_EQ(std::vector<std::string>{"KORVALD.HBB"}, names_in(s.system));
    EXPECT_TRUE(names_in(tmpdir).empty());
}

TEST_F(FullDisk, NewListFillsTheDiskInPassOne) {
    mount_station("64k");
    std::string list = list_of(numbered_entries(3000));  // old and new list do not fit together
    write_file(s.list_path(), list);

    run_result result = run_y(s.tmp);

    expect_stopped(result, "Cannot write KORVALD.HBB file.");
    EXPECT_NE(std::string::npos, result.out.find("Reassembing"));
    EXPECT_EQ(std::string::npos, result.out.find("Pass number 2"));
    EXPECT_EQ(list, read_file(s.list_path()));
    EXPECT_EQ(std::vector<std::string>{"KORVALD.HBB"}, names_in(s.system));
    EXPECT_TRUE(names_in(s.tmp).empty());
}

TEST_F(FullDisk, NewListFillsTheDiskInPassThree) {
    mount_station("2m");
    std::vector<std::string> lines = numbered_entries(50000);  // 700,000 bytes
    write_file(s.list_path(), list_of(lines));
    run_options options;
    options.pause_at = "  Pass number 3\r\n";
    options.at_pause = [&] { fill_disk(s.root + "/filler"); };

    run_result result = run_y(s.tmp, options);

    expect_stopped(result, "Cannot write KORVALD.HBB file.");
    EXPECT_NE(std::string::npos, result.out.find("Pass number 3"));
    EXPECT_EQ(std::string::npos, result.out.find("CONVERTING"));
    EXPECT_TRUE(list_of(after_passes(lines, 2)) == read_file(s.list_path()))
        << "the list should be the complete result of pass 2";
    EXPECT_EQ(std::vector<std::string>{"KORVALD.HBB"}, names_in(s.system));
    EXPECT_TRUE(names_in(s.tmp).empty());

    unlink((s.root + "/filler").c_str());
    run_result again = run_y(s.tmp);
    EXPECT_TRUE(ends_with(again.out, "Done, 50000 record written\r\n\r\n"));
}

TEST_F(FullDisk, TreeFillsTheDiskInTheConversion) {
    mount_station("64k");
    std::vector<std::string> lines = numbered_entries(2000);  // two lists fit, list and tree do not
    write_file(s.list_path(), list_of(lines));

    run_result result = run_y(s.tmp);

    expect_stopped(result, "Cannot write KORVALD.HCB file.");
    EXPECT_NE(std::string::npos, result.out.find("CONVERTING THE FILE....\r\n"));
    std::vector<std::string> order = after_passes(lines, 3);
    EXPECT_TRUE(list_of(order) == read_file(s.list_path())) << "list not in its pass-3 order";
    // The journal stays: its marker lets the next run take back the records
    // the full disk left unlinked.
    EXPECT_EQ((std::vector<std::string>{"KORVALD.HBB", "KORVALD.HCB", "KORVALD.HCJ"}),
              names_in(s.system));
    EXPECT_TRUE(names_in(s.tmp).empty());

    // The tree holds exactly the entries merged before the disk was full.
    tree_walk walk = walk_tree(read_file(s.tree_path()));
    ASSERT_TRUE(walk.sound);
    size_t merged = walk.calls.size();
    EXPECT_GT(merged, 0u);
    EXPECT_LT(merged, order.size());
    std::vector<std::string> first(order.begin(), order.begin() + merged);
    for (std::string& entry : first) entry = entry.substr(0, 5);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, walk.calls);

    resize("256k");
    run_result again = run_y(s.tmp);
    EXPECT_TRUE(again.exited_with(0));
    EXPECT_TRUE(
        ends_with(again.out, "Done, " + std::to_string(2000 - merged) + " record written\r\n\r\n"))
        << shown(again.out.substr(again.out.size() - 60));
    EXPECT_EQ(numbered_calls(2000), walk_tree(read_file(s.tree_path())).calls);
    EXPECT_EQ(std::vector<std::string>{"KORVALD.HCB"}, names_in(s.system));
}

}  // namespace
