// SPDX-License-Identifier: MIT
// Power cuts of the built hcbtool rebuild, replayed: it runs once with the
// logging shim over a tree in SYSTEM, and the log is replayed over the model
// disk, each point cut keeping only what was synced or every directory
// change, and each of those with any subset of the sectors written since
// the last sync.  Renamed over the tree, the tree's name holds the old file
// or the whole new one at every point, and nothing but the beside-file
// (which the next rebuild removes) is by it.  Copied in place, the tree
// may hold any mix of both beside its redo: the next hcbtool command
// completes the redo, and the tree is then the whole new one; with no redo
// beside it, it is the old tree or the new one.  After the run's last call
// the new tree alone must be durable.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>

#include "grown_tree.h"
#include "power_replay.h"
#include "reading.h"
#include "station.h"
#include "tree_bytes.h"

namespace {

const std::string tree_name = "KORVALD.HCB";
const std::string beside = "KORVALD.HCB.rebuild";
const std::string redo = "KORVALD.HCR";

struct rebuild_case {
    const char* name;
    std::string tree;
    std::string leftover;  // a stopped run's beside-file, when not empty
    bool in_place;
};

// A tree that a rebuild makes shorter: an older copy of one of its keys
// and a fragment behind its records, both dropped.
std::string with_what_a_rebuild_drops() {
    std::string bytes = grown_tree(random_entries(2000, grown_order::random, 17));
    std::string older = bytes.substr(23, 23);
    older[tree_layout::bbs_at] = 'Q';
    append(bytes, older);
    append(bytes, "frag");
    return bytes;
}

const std::vector<rebuild_case>& cases() {
    static const std::vector<rebuild_case> all = {
        {"small", sample_tree(), "", false},
        {"grown", grown_tree(random_entries(3000, grown_order::random, 13)), "", false},
        {"leftover", grown_tree(random_entries(400, grown_order::sorted, 5)),
         chain(7, true).substr(0, 100), false},
        {"in_place_small", sample_tree(), "", true},
        {"in_place_grown", grown_tree(random_entries(3000, grown_order::random, 13)), "", true},
        {"in_place_leftover", grown_tree(random_entries(400, grown_order::sorted, 5)),
         chain(7, true).substr(0, 100), true},
        {"shorter", with_what_a_rebuild_drops(), "", false},
        {"in_place_shorter", with_what_a_rebuild_drops(), "", true},
    };
    return all;
}

// The tree the next hcbtool command finds, once it has completed a redo
// the cut left: the files written into a SYSTEM of their own.
std::string tree_after_the_next_command(const replay_files& files, int* code) {
    station st;
    for (const auto& [name, bytes] : files) write_file(st.system + "/" + name, bytes);
    FILE* quiet = fopen("/dev/null", "w");
    replace_calls calls;
    *code = settle_pending_redo(st.tree_path().c_str(), calls, quiet);
    fclose(quiet);
    if (exists(st.system + "/" + redo)) return "a redo left after the next command";
    return read_file(st.tree_path());
}

// Why a cut's files are not the old tree or the new one with at most the
// beside-file next to it, the redo completed; "" when they are.
std::string cut_fault(const replay_files& files, const std::string& old_tree,
                      const std::string& new_tree) {
    auto tree = files.find(tree_name);
    if (tree == files.end()) return "no tree file";
    for (const auto& [name, bytes] : files) {
        if (name != tree_name && name != beside && name != redo) return "an unknown file " + name;
    }
    if (files.count(redo) == 0) {
        if (tree->second == old_tree || tree->second == new_tree) return "";
        return "a tree of " + std::to_string(tree->second.size()) +
               " bytes that is neither the old nor the new one, and no redo";
    }
    int code = -1;
    std::string after = tree_after_the_next_command(files, &code);
    if (code != 0) return "the next command refused the redo: exit " + std::to_string(code);
    if (after != new_tree) return "the redo completed is not the new tree";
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
    if (c.in_place) logged.args.insert(logged.args.begin() + 1, "--in-place");
    logged.preload = POWER_LOG_SHIM_PATH;
    logged.env = {"VELTRIM_POWER_LOG=" + log_path};
    run_result run = run_veltrim(st, logged);
    ASSERT_TRUE(run.exited_with(0)) << run.out << run.err;
    ASSERT_TRUE(exists(log_path)) << "the shim wrote no log";
    std::string new_tree = read_file(st.tree_path());
    ASSERT_NE(new_tree, c.tree) << "the rebuild changed nothing: the cuts could not tell";

    replay_files last_synced;
    long states = 0;
    replay_result replay = replay_power_log(
        file_bytes(log_path), initial,
        [&](const std::string& after, replay_cut cut, const replay_files& files) -> std::string {
            ++states;
            if (cut == replay_cut::synced_only) last_synced = files;
            std::string fault = cut_fault(files, c.tree, new_tree);
            if (fault.empty()) return "";
            const char* kind = cut == replay_cut::synced_only      ? "synced only"
                               : cut == replay_cut::directory_kept ? "directory kept"
                               : cut == replay_cut::synced_only_sectors
                                   ? "synced only, sectors kept"
                                   : "directory kept, sectors kept";
            return std::string(kind) + " cut after \"" + after + "\": " + fault;
        },
        true);
    EXPECT_EQ(replay.fault, "");
    EXPECT_GT(replay.points, c.in_place ? 10 : 5);
    // Done means durable: a cut after the run must not bring the old tree back.
    replay_files done = {{tree_name, new_tree}};
    EXPECT_TRUE(last_synced == done)
        << "after the run the durable tree is "
        << (last_synced[tree_name] == c.tree ? "the old one" : "not the new one") << ", with "
        << last_synced.size() << " files";
    printf("[ figures  ] rebuild power-cut replay %s: %ld points of the log, %ld cut states\n",
           c.name, replay.points, states);
}

INSTANTIATE_TEST_SUITE_P(Trees, RebuildPowerCut, testing::Range(size_t(0), cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(cases()[info.param].name);
                         });

}  // namespace
