// SPDX-License-Identifier: MIT
// Console events (Ctrl-C, Ctrl-Break, closing the window) that break into
// veltrim.exe under Wine, raised by the test build of the program on a
// thread of its own at one call of the layer after another, as Windows
// raises them while the main thread goes on.  An event before the key is
// read answers the prompt as a key other than Y would: the banner and the
// prompt printed, exit code 0, nothing opened.  Every run interrupted
// after the key must end with exit code 1 and no failure message (its
// output is where the complete run's output stood at that moment), leave
// the station as a POSIX signal does (a complete list, the tree untouched
// before the conversion and sound during it, no new list, no bucket), and
// a new run must then complete the conversion.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "console_text.h"
#include "list_model.h"
#include "station.h"
#include "station_cases.h"
#include "tree_inspect.h"

#ifndef EVENT_VELTRIM_PATH
#error "EVENT_VELTRIM_PATH must name the wrapper of the test build of veltrim.exe"
#endif
#ifndef EVENT_WINE_PREFIX
#error "EVENT_WINE_PREFIX must name the Wine prefix of those runs"
#endif

namespace {

// A sorted list with blank lines, comments and small letters, over a tree
// that shares some callsigns with it (one of them with a status set).
const station_case& small_station() {
    static const station_case c = [] {
        station_case made{"small_with_tree", make_list(16, 5, true)};
        made.has_tree = true;
        tree_builder tree;
        tree.add(callsign_of(7), "OLD7");
        tree.add(callsign_of(2), "OLD2", 1);
        tree.add(callsign_of(40), "OLD40");
        made.tree = tree.bytes;
        made.before = tree.records;
        return made;
    }();
    return c;
}

void set_up(const station& s, const station_case& c) {
    s.put_list(c.list);
    if (c.has_tree) s.put_tree(c.tree);
}

// The temporary directories of the prefix's users, where buckets go.
std::vector<std::string> temp_dirs() {
    std::vector<std::string> dirs;
    const std::string users = std::string(EVENT_WINE_PREFIX) + "/drive_c/users";
    for (const std::string& user : names_in(users)) {
        if (is_directory(users + "/" + user + "/Temp"))
            dirs.push_back(users + "/" + user + "/Temp");
    }
    return dirs;
}

std::vector<std::string> buckets_left() {
    std::vector<std::string> left;
    for (const std::string& dir : temp_dirs()) {
        for (const std::string& name : names_in(dir)) {
            if (name.size() >= 3 &&
                (name.compare(0, 3, "VLT") == 0 || name.compare(0, 3, "vlt") == 0))
                left.push_back(name);
        }
    }
    return left;
}

run_result run_with_event(const station& s, const std::string& at, const std::string& event) {
    run_options options;
    options.program = EVENT_VELTRIM_PATH;
    options.timeout_seconds = 60;
    if (!at.empty()) options.env = {"VELTRIM_TEST_EVENT_AT=" + at, "VELTRIM_TEST_EVENT=" + event};
    return run_veltrim(s, options);
}

// What a run prints up to the key: the banner and the prompt.
const std::string& prompt_output() {
    static const std::string text =
        "VELTRIM v1.00, by ARNSEM\r\nConvert old HBB to the new HCB format.\r\n\r\n"
        "Do you want to continue?\r\nPress a Y to continue, any other key to exit.\r\n";
    return text;
}

// A station as set up, with nothing opened: only the list and the tree in
// SYSTEM, both as they were.
std::string untouched_fault(const station& s, const station_case& c) {
    for (const std::string& name : names_in(s.system)) {
        if (name != "KORVALD.HBB" && name != "KORVALD.HCB") return "SYSTEM holds " + name;
    }
    if (file_bytes(s.list_path()) != c.list) return "the list changed";
    if (c.has_tree && file_bytes(s.tree_path()) != c.tree) return "the tree changed";
    if (!buckets_left().empty()) return "a bucket is left: " + buckets_left()[0];
    return "";
}

bool starts_with(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// What the interrupted run left, against what a POSIX signal leaves.
std::string station_fault(const station& s, const station_case& c) {
    const expectations& e = expected_for(c);
    // The log of the tree's writes may stay, as after a POSIX signal: the
    // next run makes its writes again and removes it.
    for (const std::string& name : names_in(s.system)) {
        if (name != "KORVALD.HBB" && name != "KORVALD.HCB" && name != "KORVALD.HCJ")
            return "SYSTEM holds " + name;
    }
    if (!buckets_left().empty()) return "a bucket is left: " + buckets_left()[0];
    bool has_tree = exists(s.tree_path());
    if (exists(s.list_path())) {
        std::string list = file_bytes(s.list_path());
        bool complete = false;
        for (const std::string& l : e.lists) complete = complete || l == list;
        if (!complete) return "the list on disk is not complete";
        if (list != e.lists[3] && !(has_tree && file_bytes(s.tree_path()) == c.tree))
            return "the tree changed before the conversion";
    }
    if (!has_tree) return "the tree file is gone";
    return stopped_tree_fault(inspect_tree_file(s.tree_path()), e.bounds, store_unlinked_tail);
}

// A new run completes the conversion of whatever the interrupted one left.
std::string rerun_fault(const station& s, const station_case& c) {
    bool list_there = exists(s.list_path());
    std::string merged_from = list_there ? list_model::pass_results(file_bytes(s.list_path()))[3]
                                         : expected_for(c).lists[3];
    run_result again = run_with_event(s, "", "");
    if (list_there && !again.exited_with(0))
        return "the new run failed: " + failure_line(again.out);
    std::string fault = final_tree_fault(inspect_tree_file(s.tree_path()), c.before,
                                         list_model::entries(merged_from));
    for (const std::string& name : names_in(s.system)) {
        if (fault.empty() && name != "KORVALD.HCB") fault = "SYSTEM holds " + name;
    }
    return fault.empty() ? "" : "after the new run: " + fault;
}

TEST(ConsoleEvent, AtEveryCallAfterTheKeyEndsTheRunWithCodeOneAndLosesNothing) {
    const station_case& c = small_station();
    // The prefix is this test's own: what an earlier, failed run left goes.
    for (const std::string& dir : temp_dirs()) {
        for (const std::string& name : buckets_left()) unlink((dir + "/" + name).c_str());
    }
    std::string complete_output;
    {
        station s;
        set_up(s, c);
        run_result clean = run_with_event(s, "", "");
        ASSERT_TRUE(clean.exited_with(0)) << shown(clean.out);
        complete_output = clean.out;
    }
    const char* events[] = {"break", "close", "c"};
    std::map<std::string, long> by_phase;
    long tried = 0;
    long answered = 0;
    for (long at = 1;; ++at) {
        const char* event = events[at % 3];
        SCOPED_TRACE("event " + std::string(event) + " at call " + std::to_string(at));
        station s;
        set_up(s, c);
        run_result run = run_with_event(s, std::to_string(at), event);
        ASSERT_FALSE(run.hung);
        if (run.exited_with(0) && run.out == complete_output) break;  // past the last call
        if (run.exited_with(0) && run.out == prompt_output()) {
            // The calls before the key: the event answered the prompt.
            ASSERT_EQ(0, tried) << "an event after the key answered the prompt";
            ASSERT_EQ("", untouched_fault(s, c));
            ++answered;
            continue;
        }
        ++tried;
        ASSERT_TRUE(run.exited_with(1)) << "status " << run.status << "\n" << shown(run.out);
        EXPECT_TRUE(starts_with(complete_output, run.out))
            << "printed what the complete run does not:\n"
            << first_difference(complete_output, run.out);
        EXPECT_EQ("", run.err);
        std::string fault = station_fault(s, c);
        if (fault.empty()) fault = rerun_fault(s, c);
        ASSERT_EQ("", fault);
        ++by_phase[phase_of(run.out)];
    }
    EXPECT_GE(tried, 50);
    EXPECT_GE(answered, 1);
    printf("[ figures  ] console events at %ld calls before the key, %ld after:", answered, tried);
    for (const auto& [phase, count] : by_phase) printf(" %s %ld", phase.c_str(), count);
    printf("\n");
}

// veltrim.exe started with standard input a pipe that stays open and
// empty, so that it waits for the key; the event comes during the wait.
struct waiting_run {
    std::string out;
    int status = -1;
    bool hung = false;
};

waiting_run run_waiting_for_key(const station& s, const std::string& event) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_t child = fork();
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        if (chdir(s.root.c_str()) != 0) _exit(127);
        setenv("VELTRIM_TEST_EVENT_AT", "key", 1);
        setenv("VELTRIM_TEST_EVENT", event.c_str(), 1);
        execl(EVENT_VELTRIM_PATH, EVENT_VELTRIM_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    waiting_run result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buffer[4096];
    for (;;) {
        pollfd p = {out[0], POLLIN, 0};
        if (poll(&p, 1, 1000) > 0) {
            ssize_t got = read(out[0], buffer, sizeof buffer);
            if (got <= 0) break;
            result.out.append(buffer, size_t(got));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            result.hung = true;
            kill(child, SIGKILL);
            break;
        }
    }
    waitpid(child, &result.status, 0);
    close(in[1]);
    close(out[0]);
    return result;
}

// An event before the key is read, at the program's entry (right after the
// handler is in place, before the C runtime starts), at the first calls of
// the layer, or while veltrim waits for the key, answers the prompt.
TEST(ConsoleEvent, BeforeTheKeyAnswersThePromptAsAnotherKey) {
    for (const char* at : {"start", "1", "2", "key"}) {
        for (const char* event : {"break", "close", "c", "logoff", "shutdown"}) {
            SCOPED_TRACE(std::string("event ") + event + " at " + at);
            station s;
            set_up(s, small_station());
            waiting_run run;
            if (std::string(at) == "key") {
                run = run_waiting_for_key(s, event);
            } else {
                run_result plain = run_with_event(s, at, event);
                run.out = plain.out;
                run.status = plain.status;
                run.hung = plain.hung;
            }
            ASSERT_FALSE(run.hung);
            EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
            EXPECT_EQ(prompt_output(), run.out);
            EXPECT_EQ("", untouched_fault(s, small_station()));
        }
    }
}

}  // namespace
