// SPDX-License-Identifier: MIT
// One tree, one writer, whatever path names it: the built hcbtool and
// veltrim taking their turns at a tree file reached through a symlink, a
// second hard link, or its own name; the reading commands refused, without
// a verdict, while a run or a rebuild holds the tree, and holding it only
// while they read it, not while their output waits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "grown_tree.h"
#include "station.h"
#include "tree_bytes.h"

namespace {

run_result hcbtool(const station& where, const std::vector<std::string>& args) {
    run_options options;
    options.program = HCBTOOL_PATH;
    options.args = args;
    return run_veltrim(where, options);
}

const std::string tree_file = "SYSTEM/KORVALD.HCB";
const std::string in_use_note = " is in use (a veltrim run or a rebuild holds it): ";

bool is_symlink(const std::string& path) {
    struct stat facts;
    return lstat(path.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode);
}

// n distinct calls, C0 upwards in base 36, each @ HUB1, CR LF lines.
std::string numbered_list(uint32_t n) {
    const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string list;
    for (uint32_t i = 0; i < n; ++i) {
        std::string call;
        for (uint32_t v = i; call.empty() || v != 0; v /= 36)
            call.insert(call.begin(), digits[v % 36]);
        list += "C" + call + " @ HUB1\r\n";
    }
    return list;
}

// What the rebuild of these bytes gives when the file is named directly.
std::string rebuilt_directly(const std::string& bytes) {
    station st;
    st.put_tree(bytes);
    EXPECT_TRUE(hcbtool(st, {"rebuild", tree_file}).exited_with(0));
    return read_file(st.tree_path());
}

// A lock held on a path as the other program holds it, for the test's
// lifetime.
struct held_lock {
    held_lock(const std::string& path, int how) {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << path;
        EXPECT_EQ(flock(fd, how | LOCK_NB), 0) << path;
    }
    ~held_lock() { close(fd); }
    int fd;
};

TEST(RebuildDuringARun, ThroughASymlinkItIsRefusedAndNoEntryIsLost) {
    station st;
    const std::string data = st.base + "/data";
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    const std::string real_tree = data + "/tree.hcb";
    std::string before = grown_tree(random_entries(200, grown_order::random, 4));
    write_file(real_tree, before);
    ASSERT_EQ(symlink(real_tree.c_str(), st.tree_path().c_str()), 0);
    const uint32_t lines = 40000;
    st.put_list(numbered_list(lines));

    station elsewhere;
    run_result rebuild, check;
    run_options options;
    // Printed once the tree is open; veltrim then runs on only until its
    // output fills the pipe, far short of its last line.
    options.pause_at = "\r  Line: 2\r";
    options.at_pause = [&]() {
        rebuild = hcbtool(elsewhere, {"rebuild", "--salvage", real_tree});
        check = hcbtool(elsewhere, {"check", real_tree});
    };
    run_result run = run_veltrim(st, options);
    ASSERT_TRUE(run.exited_with(0)) << shown(run.out.substr(run.out.size() - 200));

    EXPECT_TRUE(rebuild.exited_with(7)) << rebuild.out << rebuild.err;
    EXPECT_EQ(rebuild.err, "hcbtool: " + real_tree + in_use_note + "not rebuilt\n");
    EXPECT_TRUE(check.exited_with(7)) << check.out << check.err;
    EXPECT_EQ(check.out, "");
    EXPECT_EQ(check.err, "hcbtool: " + real_tree + in_use_note + "try again when it ends\n");
    EXPECT_TRUE(is_symlink(st.tree_path()));
    std::map<std::string, std::string> wanted = record_heads(before);
    for (const std::string& line : sorted_lines(numbered_list(lines))) {
        wanted[line.substr(0, line.find(' '))] = "";
    }
    EXPECT_EQ(record_heads(read_file(real_tree)).size(), wanted.size());
    EXPECT_EQ(names_in(data), std::vector<std::string>{"tree.hcb"});

    run_result after = hcbtool(elsewhere, {"rebuild", real_tree});
    EXPECT_TRUE(after.exited_with(0)) << after.err;
    EXPECT_EQ(record_heads(read_file(real_tree)).size(), wanted.size());
}

TEST(RebuildThroughASymlink, TheFileItLeadsToIsRebuiltAndTheLinkStays) {
    station st;
    std::string before = grown_tree(random_entries(300, grown_order::sorted, 6));
    st.put_tree(before);
    const std::string link = st.root + "/link.hcb";
    ASSERT_EQ(symlink("SYSTEM/KORVALD.HCB", link.c_str()), 0);

    run_result run = hcbtool(st, {"rebuild", "link.hcb"});
    EXPECT_TRUE(run.exited_with(0)) << run.err;
    EXPECT_TRUE(is_symlink(link));
    EXPECT_EQ(read_file(st.tree_path()), rebuilt_directly(before));
    EXPECT_EQ(names_in(st.system), std::vector<std::string>{"KORVALD.HCB"});
    EXPECT_EQ(names_in(st.root), (std::vector<std::string>{"SYSTEM", "link.hcb"}));
}

TEST(RebuildHardLinked, ATreeWithASecondNameIsRebuiltInPlaceForBothNames) {
    station st;
    std::string before = grown_tree(random_entries(100, grown_order::sorted, 7));
    st.put_tree(before);
    const std::string other = st.root + "/copy.hcb";
    ASSERT_EQ(link(st.tree_path().c_str(), other.c_str()), 0);
    std::string wanted = rebuilt_directly(before);

    run_result run = hcbtool(st, {"rebuild", tree_file});
    EXPECT_TRUE(run.exited_with(0)) << run.err;
    EXPECT_NE(run.out.find("in place: the file has other names"), std::string::npos) << run.out;
    EXPECT_EQ(read_file(st.tree_path()), wanted);
    EXPECT_EQ(read_file(other), wanted);
    struct stat one, two;
    ASSERT_EQ(stat(st.tree_path().c_str(), &one), 0);
    ASSERT_EQ(stat(other.c_str(), &two), 0);
    EXPECT_EQ(one.st_ino, two.st_ino);
    EXPECT_EQ(names_in(st.system), std::vector<std::string>{"KORVALD.HCB"});
}

TEST(VeltrimTreeLock, RefusedWhileAnotherHoldsTheTreeFileTheListIsKept) {
    station st;
    std::string before = grown_tree(random_entries(50, grown_order::random, 8));
    const std::string data = st.base + "/data";
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    write_file(data + "/tree.hcb", before);
    ASSERT_EQ(symlink((data + "/tree.hcb").c_str(), st.tree_path().c_str()), 0);
    const std::string list = numbered_list(30);
    st.put_list(list);

    held_lock rebuild(data + "/tree.hcb", LOCK_EX);
    run_result run = run_veltrim(st);
    EXPECT_TRUE(run.exited_with(1));
    const std::string refusal = "\r\nKORVALD.HCB file is in use.\r\n";
    EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), refusal.size())), refusal)
        << shown(run.out);
    EXPECT_EQ(read_file(data + "/tree.hcb"), before);
    EXPECT_EQ(sorted_lines(read_file(st.list_path())), sorted_lines(list));
}

// The reading commands against each lock: refused with one line, nothing
// on standard output, while a writer holds the tree file; beside another
// reader they run, and the station's lock of SYSTEM, which belongs to runs
// and rebuilds, is none of theirs.
struct turn_case {
    const char* name;
    bool directory;  // the lock is on the directory (veltrim's lock of SYSTEM)
    int how;
    bool refused;
};

const turn_case turn_cases[] = {
    {"tree_file_held_by_a_writer", false, LOCK_EX, true},
    {"directory_held_by_a_run", true, LOCK_EX, false},
    {"tree_file_shared_with_a_reader", false, LOCK_SH, false},
};

class ReadingTurns : public testing::TestWithParam<turn_case> {};

TEST_P(ReadingTurns, EachReadingCommandWaitsForAWriterOnly) {
    const turn_case& c = GetParam();
    station st;
    st.put_tree(sample_tree());
    held_lock lock(c.directory ? st.system : st.tree_path(), c.how);
    const std::vector<std::vector<std::string>> commands = {
        {"check", tree_file},       {"list", tree_file},  {"export", tree_file},
        {"get", tree_file, "GOLF"}, {"stats", tree_file}, {"export", "--salvage", tree_file}};
    for (const auto& command : commands) {
        run_result run = hcbtool(st, command);
        if (c.refused) {
            EXPECT_TRUE(run.exited_with(7)) << command[0];
            EXPECT_EQ(run.out, "") << command[0];
            EXPECT_EQ(run.err, "hcbtool: " + tree_file + in_use_note + "try again when it ends\n");
        } else {
            EXPECT_TRUE(run.exited_with(0)) << command[0] << ": " << run.err;
            EXPECT_NE(run.out, "") << command[0];
        }
    }
    EXPECT_EQ(read_file(st.tree_path()), sample_tree());
}

INSTANTIATE_TEST_SUITE_P(Locks, ReadingTurns, testing::ValuesIn(turn_cases),
                         [](const testing::TestParamInfo<turn_case>& info) {
                             return std::string(info.param.name);
                         });

// A FIFO or a device under the tree's name is refused at once, by name,
// for rebuild and every reading command alike.
TEST(NotARegularFile, AFifoOrADeviceIsNamedAndRefused) {
    station st;
    ASSERT_EQ(mkfifo(st.tree_path().c_str(), 0644), 0);
    const std::string device = st.root + "/null.hcb";
    ASSERT_EQ(symlink("/dev/null", device.c_str()), 0);
    for (const std::string& path : {tree_file, std::string("null.hcb")}) {
        for (const std::vector<std::string>& command :
             std::vector<std::vector<std::string>>{{"rebuild", path}, {"check", path}}) {
            run_result run = hcbtool(st, command);
            EXPECT_TRUE(run.exited_with(6)) << command[0] << " " << path;
            EXPECT_EQ(run.err, "hcbtool: " + path + " is not a regular file\n");
        }
    }
    EXPECT_EQ(names_in(st.system), std::vector<std::string>{"KORVALD.HCB"});
}

// A directory that cannot be opened (no read permission) has no lock to
// take: the reading commands read the file as they would without locks.
// Root opens any directory, so the run is made as nobody.
TEST(ReadingWithoutLocks, ADirectoryThatCannotBeOpenedIsReadAsBefore) {
    std::vector<std::string> prefix;
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root without setpriv";
        prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    }
    station st;
    st.put_tree(sample_tree());
    ASSERT_EQ(chmod(st.base.c_str(), 0755), 0);
    ASSERT_EQ(chmod(st.root.c_str(), 0755), 0);
    ASSERT_EQ(chmod(st.tree_path().c_str(), 0644), 0);
    ASSERT_EQ(chmod(st.system.c_str(), 0311), 0);
    run_options options;
    options.program = HCBTOOL_PATH;
    options.args = {"check", tree_file};
    options.prefix = prefix;
    run_result run = run_veltrim(st, options);
    chmod(st.system.c_str(), 0755);
    EXPECT_TRUE(run.exited_with(0)) << run.err;
    EXPECT_EQ(run.out, "records: 4 reachable, 0 unreachable\nsound\n");
}

// hcbtool list with its standard output a pipe that nobody reads until
// told: it blocks once the pipe is full.
class blocked_list {
public:
    explicit blocked_list(const std::string& tree) {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        reading = ends[0];
        child = fork();
        if (child == 0) {
            dup2(ends[1], STDOUT_FILENO);
            close(ends[0]);
            close(ends[1]);
            execl(HCBTOOL_PATH, HCBTOOL_PATH, "list", tree.c_str(), (char*)nullptr);
            _exit(127);
        }
        close(ends[1]);
        // Full: the pipe holds its 64 KiB and the program waits to write.
        for (int tries = 0; tries < 2000; ++tries) {
            int held = 0;
            ioctl(reading, FIONREAD, &held);
            if (held >= 65536) break;
            usleep(10000);
        }
    }

    // Reads the rest; the exit code.
    int finish() {
        char piece[65536];
        while (read(reading, piece, sizeof piece) > 0) {}
        close(reading);
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    int reading = -1;
    pid_t child = -1;
};

// A reader holds the tree only while it reads it into memory: a veltrim
// run started while its output waits on a full pipe merges its list.  A
// tree longer than the reader reads whole is read as it prints, under the
// lock, and the run is refused meanwhile.
struct waiting_case {
    const char* name;
    off_t length;  // the tree file's length: its records, then zeros
    bool run_completes;
};

const waiting_case waiting_cases[] = {
    {"tree_read_whole", 0, true},
    {"tree_longer_than_a_whole_read", off_t(257) << 20, false},
};

class ReaderWaitingOnItsOutput : public testing::TestWithParam<waiting_case> {};

TEST_P(ReaderWaitingOnItsOutput, HoldsTheTreeOnlyWhileItReadsIt) {
    const waiting_case& c = GetParam();
    station st;
    std::string before = grown_tree(random_entries(12000, grown_order::random, 31));
    st.put_tree(before);
    if (c.length != 0) ASSERT_EQ(truncate(st.tree_path().c_str(), c.length), 0);
    const std::string list = numbered_list(40);
    st.put_list(list);

    blocked_list reader(st.tree_path());
    run_result run = run_veltrim(st);
    int listed = reader.finish();
    EXPECT_EQ(listed, 0);  // zeros behind the records hold no key: unreachable, harmless
    if (c.run_completes) {
        EXPECT_TRUE(run.exited_with(0)) << shown(run.out);
        EXPECT_FALSE(exists(st.list_path()));
    } else {
        EXPECT_TRUE(run.exited_with(1)) << shown(run.out);
        EXPECT_NE(run.out.find("KORVALD.HCB file is in use."), std::string::npos) << shown(run.out);
        EXPECT_EQ(sorted_lines(read_file(st.list_path())), sorted_lines(list));
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, ReaderWaitingOnItsOutput, testing::ValuesIn(waiting_cases),
                         [](const testing::TestParamInfo<waiting_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
