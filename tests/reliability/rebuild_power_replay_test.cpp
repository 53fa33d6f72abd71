// SPDX-License-Identifier: MIT
// Power cuts of the built hcbtool rebuild, replayed: it runs once with the
// logging shim over a tree in SYSTEM, and the log is replayed over the model
// disk.  At every point, with only what was synced or with every directory
// change, the tree's name holds the old file or the whole new one, and
// nothing but the beside-file (which the next rebuild removes) is by it.
// After the run's last call the new tree alone must be durable.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "grown_tree.h"
#include "power_replay.h"
#include "station.h"
#include "tree_bytes.h"

namespace {

const std::string tree_name = "KORVALD.HCB";
const std::string beside = "KORVALD.HCB.rebuild";

struct rebuild_case {
    const char* name;
    std::string tree;
    std::string leftover;  // a stopped run's beside-file, when not empty
};

const std::vector<rebuild_case>& cases() {
    static const std::vector<rebuild_case> all = {
        {"small", sample_tree(), ""},
        {"grown", grown_tree(random_entries(3000, grown_order::random, 13)), ""},
        {"leftover", grown_tree(random_entries(400, grown_order::sorted, 5)),
         chain(7, true).substr(0, 100)},
    };
    return all;
}

// Why a cut's files are not the old tree or the new one with at most the
// beside-file next to it; "" when they are.
std::string cut_fault(const replay_files& files, const std::string& old_tree,
                      const std::string& new_tree) {
    auto tree = files.find(tree_name);
    if (tree == files.end()) return "no tree file";
    if (tree->second != old_tree && tree->second != new_tree)
        return "a tree of " + std::to_string(tree->second.size()) +
               " bytes that is neither the old nor the new one";
    for (const auto& [name, bytes] : files) {
        if (name != tree_name && name != beside) return "an unknown file " + name;
    }
    return "";
}

class RebuildPowerCut : public testing::TestWithParam<size_t> {};

TEST_P(RebuildPowerCut, EveryPointLeavesTheOldTreeOrTheWholeNewOne) {
    const rebuild_case& c = cases()[GetParam()];
    station st;
    st.put_tree(c.tree);
    replay_files initial = {{tree_name, c.tree}};
    if (!c.leftover.empty()) {
        write_file(st.system + "/" + beside, c.leftover);
        initial[beside] = c.leftover;
    }
    std::string log_path = st.control + "/power_log";
    run_options logged;
    logged.program = HCBTOOL_PATH;
    logged.args = {"rebuild", "SYSTEM/" + tree_name};
    logged.preload = POWER_LOG_SHIM_PATH;
    logged.env = {"VELTRIM_POWER_LOG=" + log_path};
    run_result run = run_veltrim(st, logged);
    ASSERT_TRUE(run.exited_with(0)) << run.out << run.err;
    ASSERT_TRUE(exists(log_path)) << "the shim wrote no log";
    std::string new_tree = read_file(st.tree_path());
    ASSERT_NE(new_tree, c.tree) << "the rebuild changed nothing: the cuts could not tell";

    replay_files last_synced;
    replay_result replay = replay_power_log(
        file_bytes(log_path), initial,
        [&](const std::string& after, replay_cut cut, const replay_files& files) -> std::string {
            if (cut == replay_cut::synced_only) last_synced = files;
            std::string fault = cut_fault(files, c.tree, new_tree);
            if (fault.empty()) return "";
            return std::string(cut == replay_cut::synced_only ? "synced only" : "directory kept") +
                   " cut after \"" + after + "\": " + fault;
        });
    EXPECT_EQ(replay.fault, "");
    EXPECT_GT(replay.points, 5);
    // Done means durable: a cut after the run must not bring the old tree back.
    replay_files done = {{tree_name, new_tree}};
    EXPECT_TRUE(last_synced == done)
        << "after the run the durable tree is "
        << (last_synced[tree_name] == c.tree ? "the old one" : "not the new one") << ", with "
        << last_synced.size() << " files";
    printf("[ figures  ] rebuild power-cut replay %s: %ld points of the log, each cut both ways\n",
           c.name, replay.points);
}

INSTANTIATE_TEST_SUITE_P(Trees, RebuildPowerCut, testing::Range(size_t(0), cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(cases()[info.param].name);
                         });

}  // namespace
