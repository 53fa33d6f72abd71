// SPDX-License-Identifier: MIT
// The built hcbtool rebuild, renamed over the tree and copied in place,
// stopped right after each of its file-changing calls: killed (SIGKILL),
// which no program can catch, and asked to stop (SIGINT, SIGTERM), which
// it takes at its next step.  Killed, the tree is the old one or the new
// one once the next command (a check) has completed a redo beside it.
// Asked to stop before the tree changed, the rebuild removes what it made
// and ends by the signal, nothing changed; asked during the copy into the
// tree, it completes the copy and the rebuild first.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>

#include "grown_tree.h"
#include "station.h"
#include "tree_bytes.h"

namespace {

const std::string tree_file = "SYSTEM/KORVALD.HCB";

// With the kill shim preloaded (tests/reliability/kill_shim.c): the signal
// after the kill_after-th file-changing call; count, each call's name.
run_result hcbtool(const station& where, const std::vector<std::string>& args, long kill_after = 0,
                   int signal_number = 0, bool count = false) {
    run_options options;
    options.program = HCBTOOL_PATH;
    options.args = args;
    if (kill_after != 0 || count) {
        options.preload = KILL_SHIM_PATH;
        options.env = {"VELTRIM_KILL_AFTER=" + std::to_string(kill_after),
                       "VELTRIM_KILL_SIGNAL=" + std::to_string(signal_number),
                       "VELTRIM_CALL_LOG=" + where.control + "/call_log"};
    }
    run_result result = run_veltrim(where, options);
    if (count) {
        std::string log = file_bytes(where.control + "/call_log");
        for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
            result.call_names.push_back(log.substr(at, end - at));
        }
    }
    return result;
}

struct stop_case {
    const char* name;
    bool in_place;
    int signal_number;
};

const stop_case stop_cases[] = {
    {"renamed_killed", false, SIGKILL},     {"renamed_interrupted", false, SIGINT},
    {"in_place_killed", true, SIGKILL},     {"in_place_interrupted", true, SIGINT},
    {"in_place_terminated", true, SIGTERM},
};

class RebuildStopped : public testing::TestWithParam<stop_case> {};

TEST_P(RebuildStopped, AfterEveryFileChangingCall) {
    const stop_case& c = GetParam();
    const std::string before = grown_tree(random_entries(2000, grown_order::random, 41));
    std::vector<std::string> args = {"rebuild", tree_file};
    if (c.in_place) args.insert(args.begin() + 1, "--in-place");
    std::string after;
    size_t calls = 0;
    // The call from which the tree changes: the rename over it, or the
    // first write into it; a stop after any call before it must be taken.
    size_t no_return = 0;
    {
        station st;
        st.put_tree(before);
        run_result counted = hcbtool(st, args, 0, 0, true);
        ASSERT_TRUE(counted.exited_with(0)) << counted.err;
        calls = counted.call_names.size();
        const char* first_change = c.in_place ? "pwrite" : "rename";
        for (size_t i = 0; i < calls && no_return == 0; ++i) {
            if (counted.call_names[i] == first_change) no_return = i + 1;
        }
        after = read_file(st.tree_path());
    }
    ASSERT_NE(no_return, 0u);
    ASSERT_GT(calls, c.in_place ? 9u : 6u);
    ASSERT_NE(before, after);
    int stopped = 0, too_late = 0, redo_completed = 0;
    for (size_t k = 1; k <= calls; ++k) {
        SCOPED_TRACE("after call " + std::to_string(k));
        station st;
        st.put_tree(before);
        run_result run = hcbtool(st, args, long(k), c.signal_number);
        ASSERT_FALSE(run.hung);
        if (c.signal_number == SIGKILL) {
            EXPECT_EQ(run.signal, SIGKILL);
            redo_completed += exists(st.system + "/KORVALD.HCR");
            run_result check = hcbtool(st, {"check", tree_file});
            EXPECT_TRUE(check.exited_with(0)) << check.out << check.err;
            std::string now = read_file(st.tree_path());
            EXPECT_TRUE(now == before || now == after);
        } else if (run.exited) {
            // Too late to stop it: the copy had begun, or the rename was made.
            ++too_late;
            EXPECT_GE(k, no_return);
            EXPECT_EQ(run.code, 0) << run.err;
            EXPECT_EQ(read_file(st.tree_path()), after);
            EXPECT_EQ(names_in(st.system), std::vector<std::string>{"KORVALD.HCB"});
        } else {
            ++stopped;
            EXPECT_LT(k, no_return);
            EXPECT_EQ(run.signal, c.signal_number);
            EXPECT_NE(run.err.find("stopped before the tree changed: nothing changed"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(read_file(st.tree_path()), before);
            EXPECT_EQ(names_in(st.system), std::vector<std::string>{"KORVALD.HCB"});
        }
        EXPECT_TRUE(hcbtool(st, {"rebuild", tree_file}).exited_with(0));
        EXPECT_EQ(read_file(st.tree_path()), after);
        EXPECT_EQ(names_in(st.system), std::vector<std::string>{"KORVALD.HCB"});
    }
    // The stops fell on both sides of the point of no return, and killed
    // copies left their redo for the check.
    if (c.signal_number != SIGKILL) {
        EXPECT_GT(stopped, 0);
        EXPECT_GT(too_late, 0);
    } else if (c.in_place) {
        EXPECT_GT(redo_completed, 0);
    }
    printf(
        "[ figures  ] rebuild %s: %zu calls; %d stopped before the tree changed, %d too late "
        "to stop, %d redos completed by the next check\n",
        c.name, calls, stopped, too_late, redo_completed);
}

INSTANTIATE_TEST_SUITE_P(Signals, RebuildStopped, testing::ValuesIn(stop_cases),
                         [](const testing::TestParamInfo<stop_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
