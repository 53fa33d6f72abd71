// Host-only end-to-end tests on a real full disk: the station (and, for
// pass 1, the buckets' TMPDIR) on a small tmpfs.  Each run must stop with
// its one-line message and exit code 1, keep the list complete and not
// delete it, leave nothing behind, and lose nothing for the next run.
// Skipped where mounting is not permitted.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "list_and_tree.h"
#include "station.h"

namespace {

using namespace e2e;

std::vector<std::string> entries(uint32_t count) {
    std::vector<std::string> lines;
    for (const std::string& call : numbered_calls(count)) lines.push_back(call + " @ HUB1");
    return lines;  // 14 bytes a line in the list
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Writes a file on the disk until the disk is full.
void fill_disk(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string block(4096, 'F');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
}

class FullDisk : public ::testing::Test {
protected:
    void mount_station(const char* size) {
        std::string options = std::string("size=") + size;
        if (mount("tmpfs", s.root.c_str(), "tmpfs", 0, options.c_str()) != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
        mounted = true;
        ASSERT_EQ(0, mkdir(s.system.c_str(), 0755));
    }
    void resize(const char* size) {
        std::string options = std::string("size=") + size;
        ASSERT_EQ(0, mount("tmpfs", s.root.c_str(), "tmpfs", MS_REMOUNT, options.c_str()));
    }
    void TearDown() override {
        if (mounted) umount2(s.root.c_str(), MNT_DETACH);
    }
    run_result run_y(const std::string& tmpdir, run_options options = {}) {
        options.cwd = s.root;
        options.key = "Y";
        options.env = {"TMPDIR=" + tmpdir};
        return run_veltrim(options);
    }
    void expect_stopped(const run_result& result, const char* message) {
        EXPECT_TRUE(result.exited(1)) << "status " << result.status;
        EXPECT_TRUE(ends_with(result.out, std::string(message) + "\r\n"))
            << "last output: " << shown(result.out.substr(result.out.size() - 120));
        EXPECT_EQ(std::string::npos, result.out.find("Done,"));
        EXPECT_EQ("", result.err);
    }

    station s{false};
    bool mounted = false;
};

TEST_F(FullDisk, BucketsFillTheDiskInPassOne) {
    mount_station("64k");
    std::string tmpdir = s.root + "/tmp";
    ASSERT_EQ(0, mkdir(tmpdir.c_str(), 0777));
    std::string list = list_of(entries(3000));  // 42,000 bytes: list and buckets do not fit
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
    std::string list = list_of(entries(3000));  // old and new list do not fit together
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
    std::vector<std::string> lines = entries(50000);  // 700,000 bytes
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
    std::vector<std::string> lines = entries(2000);  // two lists fit, list and tree do not
    write_file(s.list_path(), list_of(lines));

    run_result result = run_y(s.tmp);

    expect_stopped(result, "Cannot write KORVALD.HCB file.");
    EXPECT_NE(std::string::npos, result.out.find("CONVERTING THE FILE....\r\n"));
    std::vector<std::string> order = after_passes(lines, 3);
    EXPECT_TRUE(list_of(order) == read_file(s.list_path())) << "list not in its pass-3 order";
    EXPECT_EQ((std::vector<std::string>{"KORVALD.HBB", "KORVALD.HCB"}), names_in(s.system));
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
    EXPECT_TRUE(again.exited(0));
    EXPECT_TRUE(ends_with(again.out,
                          "Done, " + std::to_string(2000 - merged) + " record written\r\n\r\n"))
        << shown(again.out.substr(again.out.size() - 60));
    EXPECT_EQ(numbered_calls(2000), walk_tree(read_file(s.tree_path())).calls);
}

}  // namespace
