// SPDX-License-Identifier: MIT
// Console events (Ctrl-C, closing the window) during hcbtool.exe's rebuild
// under Wine, raised by the test build of the program on a thread of its
// own at one call of the rebuild after another, as Windows raises them
// while the main thread goes on.  Before the tree changes the rebuild ends
// as a failure that changed nothing (exit code 6), with nothing left
// beside the tree; from the first write into it (in place) or its rename,
// the rebuild completes (exit code 0).
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "grown_tree.h"
#include "station.h"
#include "tree_bytes.h"

#ifndef EVENT_HCBTOOL_PATH
#error "EVENT_HCBTOOL_PATH must name the wrapper of the test build of hcbtool.exe"
#endif

namespace {

struct event_case {
    const char* name;
    const char* event;
    bool in_place;
};

const event_case event_cases[] = {
    {"ctrl_c_renamed", "c", false},
    {"ctrl_c_in_place", "c", true},
    {"close_in_place", "close", true},
};

run_result rebuild(const station& s, bool in_place, long event_at, const char* event) {
    run_options options;
    options.program = EVENT_HCBTOOL_PATH;
    options.args = {"rebuild", "SYSTEM\\KORVALD.HCB"};
    if (in_place) options.args.insert(options.args.begin() + 1, "--in-place");
    if (event_at > 0) {
        options.env = {"HCBTOOL_TEST_EVENT_AT=" + std::to_string(event_at),
                       std::string("HCBTOOL_TEST_EVENT=") + event};
    }
    return run_veltrim(s, options);
}

class HcbtoolEvents : public testing::TestWithParam<event_case> {};

TEST_P(HcbtoolEvents, AtEveryCallOfARebuild) {
    const event_case& c = GetParam();
    const std::string before = grown_tree(random_entries(300, grown_order::random, 51));
    std::string after;
    {
        station s;
        s.put_tree(before);
        ASSERT_TRUE(rebuild(s, c.in_place, 0, c.event).exited_with(0));
        after = read_file(s.tree_path());
    }
    ASSERT_NE(before, after);
    int stopped = 0, completed = 0;
    for (long at = 1; at <= 16; ++at) {
        SCOPED_TRACE("event at call " + std::to_string(at));
        station s;
        s.put_tree(before);
        run_result run = rebuild(s, c.in_place, at, c.event);
        EXPECT_EQ(names_in(s.system), std::vector<std::string>{"KORVALD.HCB"});
        if (run.exited_with(6)) {
            ++stopped;
            EXPECT_NE(run.err.find("stopped before the tree changed: nothing changed"),
                      std::string::npos)
                << shown(run.err);
            EXPECT_EQ(read_file(s.tree_path()), before);
        } else {
            ++completed;
            EXPECT_TRUE(run.exited_with(0)) << shown(run.err);
            EXPECT_EQ(read_file(s.tree_path()), after);
        }
    }
    EXPECT_GT(stopped, 0);
    EXPECT_GT(completed, 0);
    printf("[ figures  ] hcbtool.exe %s: %d runs stopped, nothing changed; %d completed\n", c.name,
           stopped, completed);
}

INSTANTIATE_TEST_SUITE_P(Events, HcbtoolEvents, testing::ValuesIn(event_cases),
                         [](const testing::TestParamInfo<event_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
