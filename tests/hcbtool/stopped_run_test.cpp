// SPDX-License-Identifier: MIT
// A real veltrim run killed part-way through its conversion, once its
// journal is committed and it has appended records it has not linked yet:
// hcbtool's check counts those records as the stopped run's, no problem
// (sound, exit 0), a plain rebuild is refused with 4 while the journal is
// there, and the next veltrim run leaves none of them unreachable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grown_tree.h"
#include "station.h"

namespace {

const std::string tree_file = "SYSTEM/KORVALD.HCB";

run_result hcbtool(const station& where, const std::vector<std::string>& args) {
    run_options options;
    options.program = HCBTOOL_PATH;
    options.args = args;
    return run_veltrim(where, options);
}

// A tree of 300 records and a list of 2,000 lines, new calls and updates.
void set_up(const station& st) {
    st.put_tree(grown_tree(random_entries(300, grown_order::random, 5)));
    std::string list;
    for (const grown_entry& e : random_entries(2000, grown_order::random, 6)) {
        list += e.call + " @ " + e.bbs + "\r\n";
    }
    st.put_list(list);
}

// The number in "records: R reachable, U unreachable" that follows what.
long records(const std::string& report, const std::string& what) {
    size_t at = report.find(what);
    if (at == std::string::npos) return -1;
    size_t start = report.rfind(' ', at - 2);
    return std::stol(report.substr(start + 1, at - start - 1));
}

TEST(StoppedRun, ItsRecordsAreItsOwnUntilTheNextRunMergesThemAgain) {
    station st;
    set_up(st);
    run_options counting;
    counting.count_calls = true;
    run_result whole = run_veltrim(st, counting);
    ASSERT_TRUE(whole.exited_with(0)) << whole.out;
    ASSERT_GT(whole.calls, 0);

    // The first kill point that leaves the stopped run's records behind.
    const std::string left =
        " left by a stopped veltrim run; the next run merges them again "
        "from the list\n";
    std::string tree_before;
    run_result check;
    long stopped_at = 0;
    for (long n = 1; n <= whole.calls && stopped_at == 0; ++n) {
        station again;
        set_up(again);
        run_options killing;
        killing.kill_after_calls = n;
        run_veltrim(again, killing);
        check = hcbtool(again, {"check", tree_file});
        if (check.out.find(left) == std::string::npos) continue;
        stopped_at = n;
        EXPECT_TRUE(check.exited_with(0)) << check.out << check.err;
        EXPECT_NE(check.out.find("\nsound\n"), std::string::npos) << check.out;
        EXPECT_NE(check.err.find("KORVALD.HCJ beside it"), std::string::npos) << check.err;
        EXPECT_EQ(check.out.find("no search finds"), std::string::npos) << check.out;

        tree_before = read_file(again.tree_path());
        run_result rebuild = hcbtool(again, {"rebuild", tree_file});
        EXPECT_TRUE(rebuild.exited_with(4)) << rebuild.err;
        EXPECT_NE(rebuild.err.find("refused, nothing changed; run veltrim first"),
                  std::string::npos)
            << rebuild.err;
        EXPECT_EQ(read_file(again.tree_path()), tree_before) << "a refused rebuild changed it";

        run_result next = run_veltrim(again);
        ASSERT_TRUE(next.exited_with(0)) << next.out;
        run_result after = hcbtool(again, {"check", tree_file});
        EXPECT_TRUE(after.exited_with(0)) << after.out << after.err;
        EXPECT_EQ(after.err, "");
        EXPECT_EQ(records(after.out, "unreachable"), 0) << after.out;
        EXPECT_EQ(after.out.find("left by a stopped veltrim run"), std::string::npos) << after.out;
        EXPECT_TRUE(hcbtool(again, {"rebuild", tree_file}).exited_with(0));
    }
    ASSERT_NE(stopped_at, 0) << "no kill point left records of the stopped run, of " << whole.calls;
    EXPECT_GT(records(check.out, "left by"), 0);
}

}  // namespace
