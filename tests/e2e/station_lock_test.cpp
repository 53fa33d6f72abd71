// SPDX-License-Identifier: MIT
// One run per station: a second veltrim started on a station while a first
// one works on it must not touch it.  Two real runs are started on one
// station at many spacings, from at once to after the first has ended, and
// at every stage of the first run; and a run is made while another process
// holds the station, and while readers hold the tree file's lock.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "list_and_tree.h"
#include "station.h"

namespace {

using namespace e2e;

const std::string heading =
    "VELTRIM v1.00, by ARNSEM\r\nConvert old HBB to the new HCB format.\r\n\r\n"
    "Do you want to continue?\r\nPress a Y to continue, any other key to exit.\r\n";
const std::string in_use = heading + "KORVALD.HBB file is in use.\r\n";
// What a run finds once another has converted the list and deleted it.
const std::string list_gone =
    heading +
    "UNORDERING KORVALD.HBB....\r\n  Pass number 1\r\nUnable to open KORVALD.HBB file.\r\n";

constexpr uint32_t line_count = 3000;

std::string numbered_list() { return list_of(numbered_entries(line_count)); }

double seconds_now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The last line of hcbtool's check of the tree.
std::string hcbtool_check(const station& s) {
    run_options options;
    options.program = HCBTOOL_PATH;
    options.args = {"check", s.tree_path()};
    std::string out = run_veltrim(s, options).out;
    size_t last = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
    return last == std::string::npos ? out : out.substr(last + 1);
}

bool completed(const run_result& r) {
    const std::string done = "Done, 3000 record written\r\n\r\n";
    return r.exited_with(0) && r.out.size() >= done.size() &&
           r.out.compare(r.out.size() - done.size(), done.size(), done) == 0;
}

struct outcomes {
    int refused = 0, after_the_first = 0;
};

// Exactly one of the two runs converted the list; the other changed nothing.
void expect_converted_once(const station& s, const run_result& first, const run_result& second,
                           outcomes& seen) {
    ASSERT_TRUE(completed(first) != completed(second)) << "exactly one run must convert the list:\n"
                                                       << shown(first.out.substr(0, 400)) << "\n"
                                                       << shown(second.out.substr(0, 400));
    const run_result& other = completed(first) ? second : first;
    EXPECT_TRUE(other.exited_with(1)) << "status " << other.status;
    EXPECT_TRUE(other.out == in_use || other.out == list_gone) << shown(other.out);
    (other.out == in_use ? seen.refused : seen.after_the_first) += 1;
    EXPECT_EQ(std::vector<std::string>{"KORVALD.HCB"}, names_in(s.system));
    EXPECT_EQ("", numbered_tree_fault(read_file(s.tree_path()), line_count));
    EXPECT_TRUE(names_in(s.tmp).empty());
    EXPECT_EQ("sound\n", hcbtool_check(s));
}

TEST(StationLock, TwoRunsAtOnceConvertTheListOnce) {
    const std::string list = numbered_list();
    double one_run;
    {
        station s;
        write_file(s.list_path(), list);
        double start = seconds_now();
        ASSERT_TRUE(completed(run(s)));
        one_run = seconds_now() - start;
    }
    // From both at once to the second after the first has ended.
    const int spacings = 50;
    outcomes seen;
    for (int i = 0; i < spacings; ++i) {
        SCOPED_TRACE("second run started after " + std::to_string(i) + "/40 of a run");
        station s;
        write_file(s.list_path(), list);
        run_result first, second;
        std::thread first_run([&] { first = run(s); });
        std::this_thread::sleep_for(std::chrono::duration<double>(one_run * i / 40));
        std::thread second_run([&] { second = run(s); });
        first_run.join();
        second_run.join();
        expect_converted_once(s, first, second, seen);
    }
    printf("[ figures  ] %d spacings: %d refused as in use, %d after the first had ended\n",
           spacings, seen.refused, seen.after_the_first);
}

// The first run, logging each of its file-changing calls (creating opens,
// writes, renames, deletions, syncs) to a file, one a line.
run_result logged_run(const station& s, const std::string& log) {
    run_options options;
    options.preload = KILL_SHIM_PATH;
    options.env = {"VELTRIM_CALL_LOG=" + log};
    return run_veltrim(s, options);
}

size_t lines_in(const std::string& path) {
    std::ifstream in(path);
    size_t count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
}

// The second run starts once the first has made its k-th file-changing
// call, for k spread over the whole run: in every pass and phase, at the
// renames, in the conversion and at the deletion.
TEST(StationLock, SecondRunAtEveryStageOfTheFirst) {
    const std::string list = numbered_list();
    size_t calls;
    {
        station s;
        write_file(s.list_path(), list);
        ASSERT_TRUE(completed(logged_run(s, s.base + "/calls")));
        calls = lines_in(s.base + "/calls");
        ASSERT_GT(calls, 10u);
    }
    const size_t stages = 40;
    outcomes seen;
    for (size_t stage = 0; stage <= stages; ++stage) {
        size_t k = calls * stage / stages;
        SCOPED_TRACE("second run started after call " + std::to_string(k) + " of " +
                     std::to_string(calls));
        station s;
        write_file(s.list_path(), list);
        std::string log = s.base + "/calls";
        std::atomic<bool> first_ended{false};
        run_result first, second;
        std::thread first_run([&] {
            first = logged_run(s, log);
            first_ended = true;
        });
        while (!first_ended && lines_in(log) < k) std::this_thread::yield();
        second = run(s);
        first_run.join();
        expect_converted_once(s, first, second, seen);
    }
    printf("[ figures  ] %zu stages of %zu calls: %d refused as in use, %d after the first\n",
           stages + 1, calls, seen.refused, seen.after_the_first);
}

// While another process holds the station nothing is touched, not even a
// left-over new list that the recovery would remove.
TEST(StationLock, HeldStationIsLeftExactlyAsItWas) {
    station s;
    const std::string list = numbered_list();
    const std::string new_list = "KILO @ HUB1\r\n";
    write_file(s.list_path(), list);
    write_file(s.system + "/KORVALD.HBN", new_list);
    int held = open(s.system.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, flock(held, LOCK_EX | LOCK_NB));

    run_result result = run(s);
    close(held);

    EXPECT_TRUE(result.exited_with(1)) << "status " << result.status;
    EXPECT_EQ(shown(in_use), shown(result.out));
    EXPECT_EQ("", result.err);
    EXPECT_EQ((std::vector<std::string>{"KORVALD.HBB", "KORVALD.HBN"}), names_in(s.system));
    EXPECT_EQ(list, read_file(s.list_path()));
    EXPECT_EQ(new_list, read_file(s.system + "/KORVALD.HBN"));
    EXPECT_TRUE(names_in(s.tmp).empty());

    // Released with its holder: the next run does the work.
    EXPECT_TRUE(completed(run(s)));
}

// ---- Readers of the tree (hcbtool's reading commands) -----------------------------

// Whether process pid has the file at path (a real path) open.
bool holds_open(pid_t pid, const std::string& path) {
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (dirent* e = readdir(dir)) {
        char target[4096];
        ssize_t length = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target);
        if (length > 0 && path == std::string(target, size_t(length))) found = true;
    }
    closedir(dir);
    return found;
}

struct reader_case {
    const char* name;
    bool through_link;  // SYSTEM/KORVALD.HCB a symlink to the tree elsewhere
    int readers;
    bool lets_go;  // once the run waits for them; otherwise past its end
};

void PrintTo(const reader_case& c, std::ostream* out) { *out << c.name; }

class TreeReaders : public testing::TestWithParam<reader_case> {};

// Readers hold the tree file's own lock, shared, as hcbtool's reading
// commands take it.  A run waits for them: once they let go it completes;
// held past five seconds, the tree is in use, and the run changes nothing.
TEST_P(TreeReaders, RunWaitsForThemThenCompletesOrLeavesAllAsItWas) {
    const reader_case& c = GetParam();
    station s;
    write_file(s.list_path(), list_of(numbered_entries(100)));
    ASSERT_TRUE(run(s).exited_with(0));
    std::string tree_file = s.tree_path();
    if (c.through_link) {
        tree_file = s.base + "/shared.hcb";
        ASSERT_EQ(0, rename(s.tree_path().c_str(), tree_file.c_str()));
        ASSERT_EQ(0, symlink(tree_file.c_str(), s.tree_path().c_str()));
    }
    const std::string tree = read_file(tree_file);
    const std::string list = list_of(numbered_entries(line_count));
    write_file(s.list_path(), list);
    std::vector<int> readers;
    for (int k = 0; k < c.readers; ++k) {
        int fd = open(tree_file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, flock(fd, LOCK_SH | LOCK_NB));
        readers.push_back(fd);
    }
    std::thread letting_go;
    std::atomic<bool> seen_waiting{false};
    run_options options;
    options.at_start = [&](pid_t pid) {
        letting_go = std::thread([&, pid] {
            double give_up = seconds_now() + 60;
            while (!holds_open(pid, tree_file) && seconds_now() < give_up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            seen_waiting = holds_open(pid, tree_file);
            if (!c.lets_go) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            for (int fd : readers) close(fd);
        });
    };
    run_result result = run_veltrim(s, options);
    letting_go.join();
    if (!c.lets_go) {
        for (int fd : readers) close(fd);
    }

    EXPECT_TRUE(seen_waiting) << "the run never opened the tree";
    if (c.lets_go) {
        const std::string done = "Done, 2900 record written\r\n\r\n";  // 100 were there
        EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
        EXPECT_EQ(done,
                  result.out.substr(result.out.size() - std::min(result.out.size(), done.size())));
        EXPECT_EQ("", numbered_tree_fault(read_file(tree_file), line_count));
        EXPECT_EQ(std::vector<std::string>{"KORVALD.HCB"}, names_in(s.system));
        return;
    }
    EXPECT_TRUE(result.exited_with(1)) << "status " << result.status;
    const std::string in_use_line = "KORVALD.HCB file is in use.\r\n";
    ASSERT_GE(result.out.size(), in_use_line.size());
    EXPECT_EQ(in_use_line, result.out.substr(result.out.size() - in_use_line.size()));
    EXPECT_EQ(sorted_lines(list), sorted_lines(read_file(s.list_path())));
    EXPECT_EQ(tree, read_file(tree_file));
    EXPECT_EQ((std::vector<std::string>{"KORVALD.HBB", "KORVALD.HCB"}), names_in(s.system));
    EXPECT_TRUE(names_in(s.tmp).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Readers, TreeReaders,
    testing::Values(reader_case{"reader_lets_go", false, 1, true},
                    reader_case{"two_readers_let_go", false, 2, true},
                    reader_case{"reader_of_a_linked_tree_lets_go", true, 1, true},
                    reader_case{"reader_holds_on", false, 1, false},
                    reader_case{"two_readers_of_a_linked_tree_hold_on", true, 2, false}),
    [](const testing::TestParamInfo<reader_case>& info) { return std::string(info.param.name); });

}  // namespace
