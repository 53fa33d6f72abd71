// SPDX-License-Identifier: MIT
// Power cuts of the real program, replayed: veltrim runs once with a shim
// that logs every file-changing system call, and the log is replayed over a
// model disk (bytes durable by fsync, names by a sync of the directory).  At
// every point of the log the station a cut would leave, with only what was
// synced or with every directory change, must hold a complete list, or no
// list and a tree that holds every entry.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <unordered_map>

#include "figures_file.h"
#include "power_cut_check.h"
#include "power_replay.h"
#include "station.h"
#include "station_cases.h"

namespace {

const std::vector<station_case>& cases() { return power_cut_stations(); }

// veltrim run once over the case's station with the shim logging every
// file-changing call: the files the run started from, and the log.
void run_logged(const station_case& c, replay_files* initial, std::string* log) {
    station station;
    station.put_list(c.list);
    *initial = {{"KORVALD.HBB", c.list}};
    if (c.has_tree) {
        station.put_tree(c.tree);
        (*initial)["KORVALD.HCB"] = c.tree;
    }
    std::string log_path = station.control + "/power_log";
    run_options logged;
    logged.preload = POWER_LOG_SHIM_PATH;
    logged.env = {"VELTRIM_POWER_LOG=" + log_path};
    run_result run = run_veltrim(station, logged);
    ASSERT_TRUE(run.exited && run.code == 0) << run.out;
    ASSERT_TRUE(exists(log_path)) << "the shim wrote no log";
    *log = file_bytes(log_path);
}

class PowerCutReplay : public testing::TestWithParam<size_t> {};

TEST_P(PowerCutReplay, EveryPointLeavesACompleteListOrTheWholeTree) {
    const station_case& c = cases()[GetParam()];
    replay_files initial;
    std::string log;
    ASSERT_NO_FATAL_FAILURE(run_logged(c, &initial, &log));
    replay_result replay = replay_power_log(
        log, initial,
        [&](const std::string& after, replay_cut cut, const replay_files& files) -> std::string {
            std::string fault = power_cut_fault(c, files, "KORVALD.HBB", "KORVALD.HCB");
            if (fault.empty()) return "";
            return std::string(cut == replay_cut::synced_only ? "synced only" : "directory kept") +
                   " cut after \"" + after + "\": " + fault;
        });
    EXPECT_EQ(replay.fault, "");
    EXPECT_GT(replay.points, 10);
    printf("[ figures  ] power-cut replay %s: %ld points of the log, each cut both ways\n", c.name,
           replay.points);
    record_figure("power_replay." + figure_variant() + ".points." + c.name, replay.points);
}

INSTANTIATE_TEST_SUITE_P(Stations, PowerCutReplay, testing::Range(size_t(0), cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(cases()[info.param].name);
                         });

// The next run over the files a cut left: the built veltrim in a fresh
// station.
int next_run_of_the_program(const replay_files& files, replay_files* left) {
    station fresh;
    for (const auto& [name, bytes] : files) write_file(fresh.system + "/" + name, bytes);
    run_result run = run_veltrim(fresh);
    left->clear();
    for (const std::string& name : names_in(fresh.system))
        (*left)[name] = file_bytes(fresh.system + "/" + name);
    return run.exited ? run.code : -1;
}

std::string state_key(const replay_files& files) {
    std::string key;
    for (const auto& [name, bytes] : files)
        key += name + ":" + std::to_string(bytes.size()) + ":" + bytes + "|";
    return key;
}

class PowerCutReplayKeepingSectors : public testing::TestWithParam<size_t> {};

// At every point of the log where the disk changed, each cut also keeps any
// subset of the sectors written since each file's last fsync; the next plain
// run of the program must end as an uncut run would.
TEST_P(PowerCutReplayKeepingSectors, NextRunEndsAsAnUncutRunWould) {
    const station_case& c = cases()[GetParam()];
    replay_files initial;
    std::string log;
    ASSERT_NO_FATAL_FAILURE(run_logged(c, &initial, &log));
    std::unordered_map<std::string, std::string> seen;
    long states = 0;
    long failed = 0;
    std::string first_fault;
    replay_result replay = replay_power_log(
        log, initial,
        [&](const std::string& after, replay_cut cut, const replay_files& files) -> std::string {
            if (cut != replay_cut::synced_only_sectors && cut != replay_cut::directory_kept_sectors)
                return "";
            ++states;
            std::string key = state_key(files);
            if (seen.count(key) != 0) return "";
            std::string fault =
                next_run_fault(c, files, "KORVALD.HBB", "KORVALD.HCB", next_run_of_the_program);
            seen[key] = fault;
            if (fault.empty()) return "";
            ++failed;
            if (first_fault.empty()) first_fault = "cut after \"" + after + "\": " + fault;
            return "";
        },
        true);
    EXPECT_EQ(replay.fault, "");
    EXPECT_EQ(failed, 0) << first_fault;
    printf(
        "[ figures  ] sector cuts of the replay %s: %ld points, %ld states, %zu distinct, %ld "
        "failed\n",
        c.name, replay.points, states, seen.size(), failed);
    record_figure("sector_replay." + figure_variant() + ".distinct_states." + c.name,
                 (long long)seen.size());
}

INSTANTIATE_TEST_SUITE_P(Stations, PowerCutReplayKeepingSectors,
                         testing::Range(size_t(0), cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(cases()[info.param].name);
                         });

// The syncs of the tree and of its journal in a logged run, by the names the
// descriptors were opened under, and the bytes written into the journal.
struct sync_count {
    long syncs = 0;
    uint64_t journal_bytes = 0;
};

sync_count tree_syncs_in(const std::string& log) {
    std::map<int, std::string> names;
    sync_count count;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) break;
        std::string head = log.substr(at, end - at);
        at = end + 1;
        if (head[0] == 'O' || head[0] == 'U' || head[0] == 'L') {
            size_t next = log.find('\n', at);
            std::string path = log.substr(at, next - at);
            at = next + 1;
            if (head[0] == 'O') names[atoi(head.c_str() + 2)] = path.substr(path.rfind('/') + 1);
        } else if (head[0] == 'R') {
            at = log.find('\n', log.find('\n', at) + 1) + 1;
        } else if (head[0] == 'W') {
            char* rest = nullptr;
            int fd = int(strtol(head.c_str() + 2, &rest, 10));
            strtoll(rest, &rest, 10);
            size_t written = size_t(strtoull(rest, nullptr, 10));
            if (names[fd] == "KORVALD.HCJ") count.journal_bytes += written;
            at += written;
        } else if (head[0] == 'S') {
            const std::string& name = names[atoi(head.c_str() + 2)];
            if (name == "KORVALD.HCB" || name == "KORVALD.HCJ") ++count.syncs;
        }
    }
    return count;
}

// The cost of the tree's safety, counted in the shim's log: syncs grow with
// the bytes written, never with the lines.  Each time the changes go out
// the tree is synced and the journal committed: at most 4 syncs per MiB of
// new records (their links wait for a MiB of them at most) and 4 per MiB
// written into the journal (whose bound sends the changes out once their
// entries, counted at their largest, would pass 1 MiB, so that each
// commit it forces holds half a MiB or more); and three more: the
// journal's marker, a new tree's root synced alone, the end.
TEST(TreeSyncs, AtMostFourPerMebibyteOfNewRecords) {
#ifdef KORVALD_SMALL_TREE_MEMORY
    GTEST_SKIP() << "blocks of a few records sync far more often by design";
#endif
    struct sync_case {
        const char* name;
        uint32_t lines;
        bool sorted;
        bool with_tree;
    };
    const sync_case cases[] = {{"random_into_none", 120000, false, false},
                               {"sorted_into_none", 120000, true, false},
                               {"random_into_a_tree", 120000, false, true}};
    for (const sync_case& c : cases) {
        station station;
        station.put_list(make_list(c.lines, 5, c.sorted));
        uint64_t before = 0;
        if (c.with_tree) {
            station.put_list(make_list(c.lines / 2, 9, false));
            ASSERT_TRUE(run_veltrim(station).exited_with(0));
            before = file_bytes(station.tree_path()).size();
            station.put_list(make_list(c.lines, 5, c.sorted));
        }
        std::string log_path = station.control + "/power_log";
        run_options logged;
        logged.preload = POWER_LOG_SHIM_PATH;
        logged.env = {"VELTRIM_POWER_LOG=" + log_path};
        ASSERT_TRUE(run_veltrim(station, logged).exited_with(0));
        double mib = double(file_bytes(station.tree_path()).size() - before) / (1024.0 * 1024.0);
        sync_count count = tree_syncs_in(file_bytes(log_path));
        double journal_mib = double(count.journal_bytes) / (1024.0 * 1024.0);
        EXPECT_LE(double(count.syncs), 4 * mib + 4 * journal_mib + 3) << c.name;
        printf(
            "[ figures  ] tree syncs %s: %ld for %.2f MiB of new records and %.2f MiB written "
            "into the journal\n",
            c.name, count.syncs, mib, journal_mib);
        std::string key = std::string("tree_syncs.") + c.name;
        record_figure(key + ".syncs", count.syncs);
        record_figure(key + ".new_record_bytes",
                     (long long)(file_bytes(station.tree_path()).size() - before));
        record_figure(key + ".journal_bytes", (long long)count.journal_bytes);
    }
}

}  // namespace
