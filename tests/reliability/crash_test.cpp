// SPDX-License-Identifier: MIT
// Crash tests of the real program: the host veltrim is killed with SIGKILL
// right after each of its file-changing system calls in turn (and at random
// moments), over lists of a few thousand lines.  After every kill the
// station must hold a complete list (as found, or one pass's result), a
// sound tree with only entries of the list and no link to the end of the
// file, and nothing else; a new run must then complete the conversion, with
// every callsign holding the BBS of its last line in the final order.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "console_text.h"
#include "figures_file.h"
#include "list_model.h"
#include "station.h"
#include "station_cases.h"
#include "tree_inspect.h"

namespace {

constexpr int chunks = 8;  // kill points are shared out over this many tests

const std::vector<station_case>& cases() {
    static const std::vector<station_case> all = [] {
        station_case sorted{"sorted_3000", make_list(3000, 3, true)};
        station_case scattered{"scattered_2500", make_list(2500, 17, false)};
        return std::vector<station_case>{sorted, scattered, thousands_with_tree(2000)};
    }();
    return all;
}

void set_up(const station& station, const station_case& c) {
    station.put_list(c.list);
    if (c.has_tree) station.put_tree(c.tree);
}

// What a kill may leave: a complete list or none, a tree a stop may leave,
// and in SYSTEM nothing but the list, its unfinished replacement, the tree
// and the log of its writes (which the new run removes).
std::string killed_station_fault(const station& station, const station_case& c) {
    const expectations& e = expected_for(c);
    for (const std::string& name : names_in(station.system)) {
        if (name != "KORVALD.HBB" && name != "KORVALD.HBN" && name != "KORVALD.HCB" &&
            name != "KORVALD.HCJ") {
            return "SYSTEM holds " + name;
        }
    }
    if (!names_in(station.tmp).empty()) return "a bucket is left in TMPDIR";
    bool has_tree = exists(station.tree_path());
    if (exists(station.list_path())) {
        std::string list = file_bytes(station.list_path());
        bool complete = false;
        for (const std::string& l : e.lists) complete = complete || l == list;
        if (!complete) return "the list on disk is not complete";
        if (list != e.lists[3]) {
            bool untouched =
                c.has_tree ? has_tree && file_bytes(station.tree_path()) == c.tree : !has_tree;
            if (!untouched) return "the tree changed before the conversion";
        }
    }
    if (has_tree)
        return stopped_tree_fault(inspect_tree_file(station.tree_path()), e.bounds,
                                  store_unlinked_tail);
    return c.has_tree ? "the tree file is gone" : "";
}

// A new run after the kill: it completes the conversion of whatever list it
// finds, or, when the killed run had already deleted the list, finds none and
// the tree is already complete.
std::string rerun_fault(const station& station, const station_case& c) {
    bool list_there = exists(station.list_path());
    std::string merged_from = list_there
                                  ? list_model::pass_results(file_bytes(station.list_path()))[3]
                                  : expected_for(c).lists[3];
    run_result again = run_veltrim(station);
    if (!again.err.empty()) return "the new run wrote to standard error";
    if (list_there) {
        if (!again.exited || again.code != 0)
            return "the new run failed: " + failure_line(again.out);
        if (names_in(station.system) != std::vector<std::string>{"KORVALD.HCB"}) {
            return "after the new run SYSTEM holds more than the tree";
        }
    } else {
        if (!again.exited || again.code != 1 ||
            failure_line(again.out) != "Unable to open KORVALD.HBB file.") {
            return "a run without a list did not say so";
        }
    }
    std::string fault = final_tree_fault(inspect_tree_file(station.tree_path()), c.before,
                                         list_model::entries(merged_from));
    return fault.empty() ? "" : "after the new run: " + fault;
}

// The phase of a run that each file-changing call belongs to: a pass ends
// with the sync of the directory after its rename; before pass 1 the run
// only clears away a stale new list.
std::vector<std::string> phases_of(const std::vector<std::string>& calls) {
    std::vector<std::string> phases;
    std::string phase = "before";
    int renames = 0;
    bool after_rename = false;
    for (const std::string& call : calls) {
        if (phase == "before" && call == "open_tmpfile") phase = "pass 1";
        phases.push_back(phase);
        if (call == "rename") {
            ++renames;
            after_rename = true;
        } else if (after_rename && call == "fsync") {
            after_rename = false;
            phase = renames < 3 ? "pass " + std::to_string(renames + 1) : "conversion";
        }
    }
    return phases;
}

// The calls of a clean run, by name, from a run that only counts them.
std::vector<std::string> clean_run_calls(const station_case& c) {
    station station;
    set_up(station, c);
    run_options counting;
    counting.count_calls = true;
    run_result run = run_veltrim(station, counting);
    EXPECT_TRUE(run.exited && run.code == 0) << failure_line(run.out);
    EXPECT_EQ(final_tree_fault(inspect_tree_file(station.tree_path()), c.before,
                               list_model::entries(expected_for(c).lists[3])),
              "");
    EXPECT_EQ(long(run.call_names.size()), run.calls);
    return run.call_names;
}

// Every call up to the conversion, and of the conversion's many tree writes
// the first and last hundred and an even spread between them; every call of
// all when RELIABILITY_EVERY_KILL_POINT is set.
std::vector<long> kill_points(const std::vector<std::string>& phases) {
    bool every = getenv("RELIABILITY_EVERY_KILL_POINT") != nullptr;
    long first = 0;
    while (first < long(phases.size()) && phases[size_t(first)] != "conversion") ++first;
    long conversion = long(phases.size()) - first;
    long stride = every || conversion <= 600 ? 1 : conversion / 400;
    std::vector<long> points;
    for (long i = 0; i < long(phases.size()); ++i) {
        long into = i - first;
        bool tried = i < first || into < 100 || conversion - into <= 100 || into % stride == 0;
        if (tried) points.push_back(i + 1);
    }
    return points;
}

struct kill_param {
    size_t case_index;
    int chunk;
};

void PrintTo(const kill_param& param, std::ostream* out) {
    *out << cases()[param.case_index].name << ", share " << param.chunk << " of " << chunks;
}

class KillAfterEveryCall : public testing::TestWithParam<kill_param> {};

TEST_P(KillAfterEveryCall, LosesNothing) {
    const station_case& c = cases()[GetParam().case_index];
    std::vector<std::string> calls = clean_run_calls(c);
    ASSERT_FALSE(calls.empty()) << "the kill shim counted no calls";
    std::vector<std::string> phases = phases_of(calls);
    std::vector<long> points = kill_points(phases);
    std::map<std::string, long> by_phase;
    long survived = 0;
    long tried = 0;
    for (size_t i = size_t(GetParam().chunk); i < points.size(); i += chunks) {
        long n = points[i];
        const std::string& phase = phases[size_t(n - 1)];
        station station;
        set_up(station, c);
        run_options kill;
        kill.kill_after_calls = n;
        run_result run = run_veltrim(station, kill);
        ++tried;
        std::string fault;
        if (run.signal != SIGKILL) fault = "the run was not killed";
        if (fault.empty()) fault = killed_station_fault(station, c);
        if (fault.empty()) fault = rerun_fault(station, c);
        if (!fault.empty()) {
            ADD_FAILURE() << "killed after call " << n << " of " << calls.size() << ", "
                          << calls[size_t(n - 1)] << " in " << phase << ": " << fault;
            break;
        }
        ++by_phase[phase];
        ++survived;
    }
    printf("[ figures  ] kill points %s chunk %d: %ld of %zu calls tried, %ld survived;", c.name,
           GetParam().chunk, tried, calls.size(), survived);
    for (const auto& [phase, count] : by_phase) printf(" %s %ld", phase.c_str(), count);
    printf("\n");
    // Every kill point is a run by hand, whose count no document quotes.
    if (getenv("RELIABILITY_EVERY_KILL_POINT") == nullptr) {
        record_figure("crash." + figure_variant() + ".kill_points." + c.name + ".chunk" +
                         std::to_string(GetParam().chunk),
                     tried);
    }
}

std::vector<kill_param> every_chunk() {
    std::vector<kill_param> params;
    for (size_t c = 0; c < cases().size(); ++c) {
        for (int chunk = 0; chunk < chunks; ++chunk) params.push_back({c, chunk});
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Lists, KillAfterEveryCall, testing::ValuesIn(every_chunk()),
                         [](const testing::TestParamInfo<kill_param>& info) {
                             return std::string(cases()[info.param.case_index].name) + "_chunk" +
                                    std::to_string(info.param.chunk);
                         });

// How far a killed run had come, as its station shows it.
std::string state_of(const station& station, const station_case& c) {
    if (!exists(station.list_path())) return "list deleted";
    std::string list = file_bytes(station.list_path());
    const std::vector<std::string>& lists = expected_for(c).lists;
    bool tree_changed =
        c.has_tree ? file_bytes(station.tree_path()) != c.tree : exists(station.tree_path());
    if (tree_changed) return "converting";
    for (size_t pass = 3; pass >= 1; --pass) {
        if (list == lists[pass]) return "after pass " + std::to_string(pass);
    }
    return "list as found";
}

class KillAtRandomMoments : public testing::TestWithParam<size_t> {};

// Kills from outside at any moment, in the middle of any system call.
TEST_P(KillAtRandomMoments, LosesNothing) {
    const station_case& c = cases()[GetParam()];
    long run_microseconds;
    {
        station station;
        set_up(station, c);
        auto start = std::chrono::steady_clock::now();
        run_result run = run_veltrim(station);
        ASSERT_TRUE(run.exited && run.code == 0);
        run_microseconds = long(std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count());
    }
    std::mt19937 random(unsigned(GetParam()) * 7919u + 1);
    std::uniform_int_distribution<long> moment(0, run_microseconds);
    std::map<std::string, long> by_phase;
    long killed = 0;
    const int trials = 60;
    for (int trial = 0; trial < trials; ++trial) {
        station station;
        set_up(station, c);
        run_options kill;
        kill.kill_after_microseconds = moment(random);
        run_result run = run_veltrim(station, kill);
        std::string fault;
        if (run.signal == SIGKILL) {
            ++killed;
            ++by_phase[state_of(station, c)];
            fault = killed_station_fault(station, c);
        } else if (!run.exited || run.code != 0) {
            fault = "the run failed on its own";
        }
        if (fault.empty()) fault = rerun_fault(station, c);
        if (!fault.empty()) {
            ADD_FAILURE() << "killed after " << kill.kill_after_microseconds << " us ("
                          << state_of(station, c) << "): " << fault;
            break;
        }
    }
    printf("[ figures  ] random kills %s: %d trials over %ld us, %ld killed part-way, leaving:",
           c.name, trials, run_microseconds, killed);
    for (const auto& [phase, count] : by_phase) printf(" %s %ld", phase.c_str(), count);
    printf("\n");
    record_figure("crash." + figure_variant() + ".random_kill_trials." + c.name, trials);
}

INSTANTIATE_TEST_SUITE_P(Lists, KillAtRandomMoments, testing::Range(size_t(0), cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(cases()[info.param].name);
                         });

}  // namespace
