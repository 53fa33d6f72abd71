// SPDX-License-Identifier: MIT
// veltrim and the redo of an hcbtool rebuild in place: while KORVALD.HCR
// lies beside the file the tree really is (a regular file, any letter
// case), the run stops before pass 1 with "KORVALD.HCR file is pending: run
// hcbtool first.", exit 1, list, tree and redo as found; any other file of
// that name elsewhere, or a directory under it, is none.  A copy in place
// killed part-way leaves such a redo, and the run after hcbtool has
// completed it goes through.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "grown_tree.h"
#include "station.h"
#include "tree_bytes.h"

namespace {

const std::string pending_line = "KORVALD.HCR file is pending: run hcbtool first.\r\n";
const std::string list = "KILO @ HUB1\r\nZULU @ HUB7\r\n";

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct place_case {
    const char* name;
    bool linked;        // SYSTEM/KORVALD.HCB a symlink to data/tree.hcb
    const char* redo;   // under the station's root
    bool as_directory;  // a directory under the redo's name
    bool refused;
};

const place_case place_cases[] = {
    {"beside_the_tree", false, "SYSTEM/KORVALD.HCR", false, true},
    {"in_small_letters", false, "SYSTEM/korvald.hcr", false, true},
    {"a_directory_of_that_name", false, "SYSTEM/KORVALD.HCR", true, false},
    {"beside_the_file_a_link_leads_to", true, "data/tree.HCR", false, true},
    {"beside_the_link_alone", true, "SYSTEM/KORVALD.HCR", false, false},
    {"of_another_name_beside_the_real_file", true, "data/KORVALD.HCR", false, false},
};

void PrintTo(const place_case& c, std::ostream* out) { *out << c.name; }

class RedoPending : public testing::TestWithParam<place_case> {};

TEST_P(RedoPending, StopsTheRunOnlyBesideTheRealTree) {
    const place_case& c = GetParam();
    station st;
    const std::string tree = sample_tree();
    std::string tree_at = st.tree_path();
    if (c.linked) {
        ASSERT_EQ(mkdir((st.root + "/data").c_str(), 0755), 0);
        tree_at = st.root + "/data/tree.hcb";
        ASSERT_EQ(symlink("../data/tree.hcb", st.tree_path().c_str()), 0);
    }
    write_file(tree_at, tree);
    st.put_list(list);
    const std::string redo = st.root + "/" + c.redo;
    if (c.as_directory) {
        ASSERT_EQ(mkdir(redo.c_str(), 0755), 0);
    } else {
        write_file(redo, "KVHCBRD1");
    }
    run_result run = run_veltrim(st);
    if (c.refused) {
        EXPECT_TRUE(run.exited_with(1)) << run.out;
        EXPECT_TRUE(ends_with(run.out, pending_line)) << shown(run.out);
        EXPECT_EQ(run.out.find("UNORDERING"), std::string::npos) << "stopped before pass 1";
        EXPECT_EQ(read_file(st.list_path()), list);
        EXPECT_EQ(read_file(tree_at), tree);
    } else {
        EXPECT_TRUE(run.exited_with(0)) << run.out;
        EXPECT_FALSE(exists(st.list_path()));
        EXPECT_NE(read_file(tree_at), tree);
    }
    EXPECT_TRUE(c.as_directory ? is_directory(redo) : read_file(redo) == "KVHCBRD1")
        << "the redo is never touched";
}

INSTANTIATE_TEST_SUITE_P(Places, RedoPending, testing::ValuesIn(place_cases),
                         [](const testing::TestParamInfo<place_case>& info) {
                             return std::string(info.param.name);
                         });

// The built hcbtool, with the kill shim preloaded when kill_after is set.
run_result hcbtool(const station& where, const std::vector<std::string>& args, long kill_after = 0,
                   bool count = false) {
    run_options options;
    options.program = HCBTOOL_PATH;
    options.args = args;
    if (kill_after != 0 || count) {
        options.preload = KILL_SHIM_PATH;
        options.env = {"VELTRIM_KILL_AFTER=" + std::to_string(kill_after),
                       "VELTRIM_CALL_LOG=" + where.control + "/call_log"};
    }
    run_result result = run_veltrim(where, options);
    std::string log = count ? file_bytes(where.control + "/call_log") : "";
    for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
        result.call_names.push_back(log.substr(at, end - at));
    }
    return result;
}

// A rebuild in place killed right after its first write into the tree
// leaves the redo; veltrim then touches nothing, and runs once any hcbtool
// command has completed the copy.
TEST(RedoAfterAKill, HoldsTheRunUntilHcbtoolCompletesTheCopy) {
    const std::string before = grown_tree(random_entries(2000, grown_order::random, 17));
    const std::vector<std::string> rebuild = {"rebuild", "--in-place", "SYSTEM/KORVALD.HCB"};
    size_t first_write = 0;
    {
        station counting;
        counting.put_tree(before);
        run_result counted = hcbtool(counting, rebuild, 0, true);
        ASSERT_TRUE(counted.exited_with(0)) << counted.err;
        for (size_t i = 0; i < counted.call_names.size() && first_write == 0; ++i) {
            if (counted.call_names[i] == "pwrite") first_write = i + 1;
        }
    }
    ASSERT_NE(first_write, 0u);
    station st;
    st.put_tree(before);
    st.put_list(list);
    run_result killed = hcbtool(st, rebuild, long(first_write));
    ASSERT_EQ(killed.signal, SIGKILL);
    const std::string redo = st.system + "/KORVALD.HCR";
    ASSERT_TRUE(exists(redo)) << "the kill left no redo";
    const std::string redo_bytes = read_file(redo);
    const std::string tree_bytes = read_file(st.tree_path());

    run_result refused = run_veltrim(st);
    EXPECT_TRUE(refused.exited_with(1)) << refused.out;
    EXPECT_TRUE(ends_with(refused.out, pending_line)) << shown(refused.out);
    EXPECT_EQ(read_file(st.list_path()), list);
    EXPECT_EQ(read_file(st.tree_path()), tree_bytes);
    EXPECT_EQ(read_file(redo), redo_bytes);

    run_result check = hcbtool(st, {"check", "SYSTEM/KORVALD.HCB"});
    EXPECT_TRUE(check.exited_with(0)) << check.err;
    EXPECT_NE(check.err.find("completed the rebuild in place"), std::string::npos) << check.err;
    EXPECT_FALSE(exists(redo));
    run_result after = run_veltrim(st);
    EXPECT_TRUE(after.exited_with(0)) << after.out;
    EXPECT_FALSE(exists(st.list_path()));
}

}  // namespace
