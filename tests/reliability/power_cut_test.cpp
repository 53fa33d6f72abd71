// SPDX-License-Identifier: MIT
// Power cuts of whole runs against the in-memory station.  The power goes at
// every platform call and between the steps of a list replacement and of a
// tree's creation, and what the disk keeps is taken three ways: only what
// was synced (file bytes, and names made durable by a directory sync); every
// directory operation but only synced bytes; any subset of the directory
// operations not yet made durable.  Each must hold a complete list (as
// found, or one pass's result, with the tree untouched before the last), or
// no list and a tree that holds every entry.  The model is shown to catch a
// layer that leaves out a sync or takes its steps in another order.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "figures_file.h"
#include "list_model.h"
#include "memory_platform.h"
#include "power_cut_check.h"
#include "station_cases.h"
#include "tree_inspect.h"

namespace {

using memory_platform::current;
using memory_platform::cut_kind;
using memory_platform::disk_state;
using memory_platform::replace_step;

const char* const list_name = "KORVALD.HBB";
const char* const tree_name = "KORVALD.HCB";

const cut_kind cuts[] = {cut_kind::synced_only, cut_kind::directory_kept,
                         cut_kind::directory_reordered};
static_assert(int(cut_kind::directory_reordered) == 2, "named as the third cut");
constexpr int cut_count = 3;

const std::vector<station_case>& cases() { return power_cut_stations(); }

// The order and presence of the layer's durability steps.
struct layer_steps {
    const char* name;
    std::vector<replace_step> replace;
    bool tree_name_flushed;  // flush_tree_directory makes a created tree's name durable
};

const layer_steps as_the_layers_do = {
    "as the layers do",
    {replace_step::sync_contents, replace_step::rename, replace_step::sync_directory},
    true};

void set_up(const station_case& c, const layer_steps& steps) {
    memory_platform::reset();
    current().files[list_name].bytes = c.list;
    if (c.has_tree) current().files[tree_name].bytes = c.tree;
    current().keys.assign({'Y'});
    memory_platform::settle_disk();
    current().replace_steps = steps.replace;
    current().flush_keeps_tree_name = steps.tree_name_flushed;
}

struct cut_figures {
    int64_t points = 0;
    int64_t states[cut_count] = {};
};

// Cuts the power at every cut point of a run, and once after its end; the
// first fault found, or "".
std::string power_cut_fault(const station_case& c, const layer_steps& steps, cut_figures* figures) {
    set_up(c, steps);
    if (memory_platform::run_veltrim() != 0) return "the run without a cut failed";
    int64_t total = current().cut_points;
    for (int64_t n = 1; n <= total + 1; ++n) {
        set_up(c, steps);
        current().power_cut_at = n;  // total + 1 is never reached: the cut follows the run
        bool cut = false;
        try {
            memory_platform::run_veltrim();
        } catch (const memory_platform::process_crash&) {
            cut = true;
        }
        if (cut != (n <= total)) return "the planned cut did not happen";
        ++figures->points;
        for (int k = 0; k < cut_count; ++k) {
            for (const disk_state& disk : memory_platform::after_power_cut(cuts[k])) {
                ++figures->states[k];
                std::string fault = power_cut_fault(c, disk, list_name, tree_name);
                if (fault.empty()) continue;
                std::string last = current().log.empty() ? "none" : current().log.back();
                return std::string(cut_name(cuts[k])) + " cut at point " + std::to_string(n) +
                       " of " + std::to_string(total) + " (last change: " + last + "): " + fault;
            }
        }
    }
    return "";
}

class PowerCutAtEveryPoint : public testing::TestWithParam<size_t> {};

TEST_P(PowerCutAtEveryPoint, LeavesACompleteListOrTheWholeTree) {
    const station_case& c = cases()[GetParam()];
    cut_figures figures;
    EXPECT_EQ(power_cut_fault(c, as_the_layers_do, &figures), "");
    printf(
        "[ figures  ] power cut %s: %lld cut points; states checked: synced only %lld, directory "
        "kept %lld, "
        "directory reordered %lld\n",
        c.name, (long long)figures.points, (long long)figures.states[0],
        (long long)figures.states[1], (long long)figures.states[2]);
    record_figure(std::string("power_cut.points.") + c.name, figures.points);
    record_figure(std::string("power_cut.reordered_states.") + c.name, figures.states[2]);
}

INSTANTIATE_TEST_SUITE_P(Stations, PowerCutAtEveryPoint, testing::Range(size_t(0), cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(cases()[info.param].name);
                         });

// Layers that leave out a step the power-cut model depends on, or take the
// steps in another order: each must make some cut of some station fail.
const std::vector<layer_steps>& faulty_layers() {
    static const std::vector<layer_steps> all = {
        {"no_sync_of_the_new_list", {replace_step::rename, replace_step::sync_directory}, true},
        {"no_directory_sync_after_the_rename",
         {replace_step::sync_contents, replace_step::rename},
         true},
        {"rename_before_the_sync",
         {replace_step::rename, replace_step::sync_contents, replace_step::sync_directory},
         true},
        {"no_directory_sync_after_the_tree_is_created",
         {replace_step::sync_contents, replace_step::rename, replace_step::sync_directory},
         false},
    };
    return all;
}

class PowerCutModel : public testing::TestWithParam<size_t> {};

TEST_P(PowerCutModel, CatchesALayerThatLeavesOutAStep) {
    const layer_steps& steps = faulty_layers()[GetParam()];
    std::string caught;
    for (const station_case& c : cases()) {
        cut_figures figures;
        std::string fault = power_cut_fault(c, steps, &figures);
        if (fault.empty()) continue;
        caught = std::string(c.name) + ", " + fault;
        break;
    }
    EXPECT_NE(caught, "") << steps.name << " survived every cut";
    printf("[ figures  ] %s caught by %s\n", steps.name, caught.c_str());
}

INSTANTIATE_TEST_SUITE_P(Mutations, PowerCutModel,
                         testing::Range(size_t(0), faulty_layers().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(faulty_layers()[info.param].name);
                         });

// ---- Cuts that keep any subset of the sectors written since the last sync ----

// The next run over the files a cut left, on a fresh in-memory station.
int next_run_on_the_double(const disk_state& files, disk_state* left) {
    memory_platform::reset();
    for (const auto& [name, bytes] : files) current().files[name].bytes = bytes;
    current().keys.assign({'Y'});
    memory_platform::settle_disk();
    int code = memory_platform::run_veltrim();
    left->clear();
    for (const auto& [name, f] : current().files) (*left)[name] = f.bytes;
    return code;
}

std::string state_key(const disk_state& files) {
    std::string key;
    for (const auto& [name, bytes] : files)
        key += name + ":" + std::to_string(bytes.size()) + ":" + bytes + "|";
    return key;
}

// What the disk model holds, in short: the calls that changed a file, the
// directory operations pending and the names made durable.
std::string disk_signature() {
    const memory_platform::disk_model& disk = current().disk;
    std::string signature = std::to_string(current().log.size()) + "/" +
                            std::to_string(disk.pending.size()) + "/" +
                            std::to_string(disk.unsynced.size());
    for (const auto& [name, node] : disk.durable_names) signature += "/" + name;
    return signature;
}

// The run cut at point n; the last change it made before the cut.
std::string run_cut_at(int64_t n) {
    current().power_cut_at = n;
    try {
        memory_platform::run_veltrim();
    } catch (const memory_platform::process_crash&) {}
    return current().log.empty() ? "none" : current().log.back();
}

// Every disk a cut at point n can leave, keeping any subset of the sectors
// written since a sync, with the names made since kept and not.
std::vector<disk_state> sector_states(int64_t n) {
    std::vector<disk_state> states;
    for (bool names_kept : {false, true}) {
        for (disk_state& s : memory_platform::after_power_cut_by_sectors(names_kept, uint64_t(n)))
            states.push_back(std::move(s));
    }
    return states;
}

struct sector_figures {
    int64_t points = 0;
    int64_t states = 0;
    int64_t distinct = 0;
    int64_t failed = 0;
    std::string first_fault;
};

// Cuts the power at every cut point of a run and once after its end; each
// cut keeps the names of the last directory sync or every name, and each
// time any subset of the sectors written since the files' syncs.  The next
// plain run must end as an uncut run would.
sector_figures sector_cut_faults(const station_case& c) {
    sector_figures figures;
    std::unordered_map<std::string, std::string> seen;  // a state's key to its fault
    set_up(c, as_the_layers_do);
    if (memory_platform::run_veltrim() != 0) {
        figures.first_fault = "the run without a cut failed";
        return figures;
    }
    int64_t total = current().cut_points;
    std::string last_disk;
    for (int64_t n = 1; n <= total + 1; ++n) {
        set_up(c, as_the_layers_do);
        std::string last = run_cut_at(n);
        ++figures.points;
        // A point that changed nothing on the disk leaves the states of the one before.
        std::string disk = disk_signature();
        if (disk == last_disk) continue;
        last_disk = disk;
        std::vector<disk_state> states = sector_states(n);
        for (const disk_state& state : states) {
            ++figures.states;
            std::string key = state_key(state);
            auto known = seen.find(key);
            if (known == seen.end()) {
                ++figures.distinct;
                std::string fault =
                    next_run_fault(c, state, list_name, tree_name, next_run_on_the_double);
                known = seen.emplace(key, fault).first;
                if (!fault.empty()) ++figures.failed;
                if (!fault.empty() && figures.first_fault.empty()) {
                    figures.first_fault = "cut at point " + std::to_string(n) + " of " +
                                          std::to_string(total) + " (last change: " + last +
                                          "): " + fault;
                }
            }
        }
    }
    return figures;
}

class PowerCutKeepingSectors : public testing::TestWithParam<size_t> {};

TEST_P(PowerCutKeepingSectors, NextRunEndsAsAnUncutRunWould) {
    const station_case& c = cases()[GetParam()];
    sector_figures figures = sector_cut_faults(c);
    EXPECT_EQ(figures.failed, 0) << figures.first_fault;
    printf(
        "[ figures  ] sector cuts %s: %lld cut points, %lld states, %lld distinct, %lld failed\n",
        c.name, (long long)figures.points, (long long)figures.states, (long long)figures.distinct,
        (long long)figures.failed);
    record_figure(std::string("sector_cut.distinct_states.") + c.name, figures.distinct);
}

INSTANTIATE_TEST_SUITE_P(Stations, PowerCutKeepingSectors,
                         testing::Range(size_t(0), cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(cases()[info.param].name);
                         });

// ---- A second cut inside the recovery of the first ----

// Every cut the next run may suffer over the files a first cut left: at
// every point of it, with the names of the last directory sync or every
// name, keeping any subset of the sectors written since a sync.  One more
// plain run must then end as an uncut run would.  The first fault, or "".
std::string second_cut_fault(const station_case& c, const disk_state& first) {
    disk_state left;
    next_run_on_the_double(first, &left);
    int64_t total = current().cut_points;
    for (int64_t m = 1; m <= total; ++m) {
        memory_platform::reset();
        for (const auto& [name, bytes] : first) current().files[name].bytes = bytes;
        current().keys.assign({'Y'});
        memory_platform::settle_disk();
        std::string last = run_cut_at(m);
        std::vector<disk_state> states = sector_states(m);
        for (const disk_state& state : states) {
            std::string fault =
                next_run_fault(c, state, list_name, tree_name, next_run_on_the_double);
            if (!fault.empty())
                return "second cut at point " + std::to_string(m) + " of " + std::to_string(total) +
                       " (last change: " + last + "): " + fault;
        }
    }
    return "";
}

// The first cut at every point of the run where a journal is on the disk,
// keeping any subset of the sectors; then every second cut inside the next
// run.  The station's one write changes both links of a record, the first
// across a sector boundary: a first cut that tears that link leaves its
// mending to the journal alone, and the second cut must not lose it.
TEST(PowerCutTwice, TheRecoveryCutInTurnLeavesWhatTheNextRunEnds) {
    const station_case* c = nullptr;
    for (const station_case& s : cases()) {
        if (std::string(s.name) == "tree_with_a_link_across_a_sector") c = &s;
    }
    ASSERT_NE(c, nullptr);
    set_up(*c, as_the_layers_do);
    ASSERT_EQ(0, memory_platform::run_veltrim());
    int64_t total = current().cut_points;
    std::unordered_map<std::string, bool> seen;
    int64_t journalled = 0;
    for (int64_t n = 1; n <= total; ++n) {
        set_up(*c, as_the_layers_do);
        std::string last = run_cut_at(n);
        std::vector<disk_state> states = sector_states(n);
        for (const disk_state& first : states) {
            auto tree = first.find(tree_name);
            if (first.count("KORVALD.HCJ") == 0 || tree == first.end() || tree->second == c->tree)
                continue;
            if (!seen.emplace(state_key(first), true).second) continue;
            ++journalled;
            ASSERT_EQ("", second_cut_fault(*c, first)) << "first cut at point " << n << " of "
                                                       << total << " (last change: " << last << ")";
        }
    }
    EXPECT_GT(journalled, 0) << "no first cut left a journal beside a changed tree";
    printf("[ figures  ] two cuts %s: %lld first cuts with a journal, each cut again\n", c->name,
           (long long)journalled);
}

// ---- A station copied from DOS in the middle of a replacement ----

// A DOS run stopped between its renames leaves the list aside as
// KORVALD.HBO and its first pass's result, complete, as KORVALD.HBN, with
// no KORVALD.HBB; the next run here puts the new one in place, then
// deletes the old.  A cut at any point of that run, keeping any subset of
// the directory changes not yet made durable, must leave a complete list
// by some name that one more plain run converts, or a tree that holds it.
struct stopped_replacement {
    const station_case& c;
    std::vector<std::string> complete;  // every list the station may rightly hold
};

stopped_replacement stopped_replacement_of(const station_case& c) {
    stopped_replacement r{c, expected_for(c).lists};
    for (const std::string& list : list_model::pass_results(expected_for(c).lists[1]))
        r.complete.push_back(list);
    return r;
}

void set_up_stopped_replacement(const stopped_replacement& r) {
    memory_platform::reset();
    current().files["KORVALD.HBO"].bytes = r.c.list;
    current().files["KORVALD.HBN"].bytes = expected_for(r.c).lists[1];
    if (r.c.has_tree) current().files[tree_name].bytes = r.c.tree;
    current().keys.assign({'Y'});
    memory_platform::settle_disk();
}

bool is_complete(const stopped_replacement& r, const std::string& list) {
    return std::find(r.complete.begin(), r.complete.end(), list) != r.complete.end();
}

// Empty when the tree holds the conversion of one of the lists.
std::string tree_fault_over(const stopped_replacement& r, const std::string& tree,
                            const std::vector<std::string>& lists) {
    std::string fault = "no complete list";
    for (const std::string& list : lists) {
        fault = final_tree_fault(inspect_tree_bytes(tree), r.c.before,
                                 list_model::entries(list_model::pass_results(list)[3]));
        if (fault.empty()) break;
    }
    return fault;
}

std::string stopped_replacement_fault(const stopped_replacement& r, const disk_state& disk) {
    std::vector<std::string> lists;  // the complete lists the cut left, by any name
    for (const char* name : {"KORVALD.HBB", "KORVALD.HBN", "KORVALD.HBO"}) {
        auto found = disk.find(name);
        if (found != disk.end() && is_complete(r, found->second)) lists.push_back(found->second);
    }
    auto tree = disk.find(tree_name);
    std::string tree_bytes = tree == disk.end() ? "" : tree->second;
    if (lists.empty()) {
        std::string fault = tree_fault_over(r, tree_bytes, {r.c.list, expected_for(r.c).lists[1]});
        return fault.empty() ? "" : "no complete list is left, yet " + fault;
    }
    disk_state left;
    int code = next_run_on_the_double(disk, &left);
    if (code != 0) return "the next run ended with exit code " + std::to_string(code);
    for (const auto& [name, bytes] : left) {
        if (name != tree_name) return "the next run left " + name;
    }
    std::string fault = tree_fault_over(r, left[tree_name], lists);
    return fault.empty() ? "" : "after the next run, " + fault;
}

class PowerCutInARecovery : public testing::TestWithParam<size_t> {};

TEST_P(PowerCutInARecovery, LeavesAListThatTheNextRunConverts) {
    const stopped_replacement r = stopped_replacement_of(cases()[GetParam()]);
    set_up_stopped_replacement(r);
    ASSERT_EQ(0, memory_platform::run_veltrim());
    int64_t total = current().cut_points;
    int64_t states = 0;
    for (int64_t n = 1; n <= total + 1; ++n) {
        set_up_stopped_replacement(r);
        std::string last = run_cut_at(n);
        for (const disk_state& disk :
             memory_platform::after_power_cut(cut_kind::directory_reordered)) {
            ++states;
            std::string fault = stopped_replacement_fault(r, disk);
            ASSERT_EQ("", fault) << "cut at point " << n << " of " << total
                                 << " (last change: " << last << ")";
        }
    }
    EXPECT_GT(states, total);
}

// One line into a new tree, and a list into a tree whose link leads into a
// fragment at its end.
INSTANTIATE_TEST_SUITE_P(Stations, PowerCutInARecovery, testing::Values(size_t(1), size_t(8)),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(cases()[info.param].name);
                         });

}  // namespace
