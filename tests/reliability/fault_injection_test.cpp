// SPDX-License-Identifier: MIT
// Whole runs of veltrim against the in-memory station, failing every single
// platform call in turn (or stopping the process dead there, or filling the
// disk from a given byte on), and checking after each that nothing is lost:
// the documented exit code and one line naming the failure, a complete list
// on disk, a sound tree holding only entries of the list, nothing left
// behind, and that a new run then completes the conversion.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "console_text.h"
#include "figures_file.h"
#include "list_model.h"
#include "memory_platform.h"
#include "station_cases.h"
#include "station_names.h"
#include "tree_inspect.h"

namespace {

using memory_platform::call;
using memory_platform::current;

const char* const list_name = station_names::list;
const char* const new_list_name = station_names::new_list;
const char* const tree_name = station_names::tree;

struct kind_info {
    call kind;
    const char* name;
    std::set<std::string> messages;  // what a failure of this kind may print; empty: unreported
    bool may_be_absorbed = false;    // a run may also complete despite it
};

const std::string hbb_read = "Cannot read KORVALD.HBB file.";
const std::string hbb_write = "Cannot write KORVALD.HBB file.";
const std::string hcb_read = "Cannot read KORVALD.HCB file.";
const std::string hcb_write = "Cannot write KORVALD.HCB file.";
const std::string temp_read = "Cannot read temporary file.";
const std::string temp_write = "Cannot write temporary file.";
const std::string hcj_write = "Cannot write KORVALD.HCJ file.";

const std::vector<kind_info>& kinds() {
    static const std::vector<kind_info> all = {
        // A look-up or a deletion that fails may leave an old list set aside
        // beside the list: the run stops then; elsewhere it does no harm.
        // The log of the tree's writes that cannot be made, flushed or
        // removed stops the run with the tree's message.
        {call::find_station_file, "find_station_file", {hbb_write}, true},
        {call::delete_file, "delete_file", {hbb_write, hcb_write}, true},
        {call::create_journal, "create_journal", {hcj_write}},
        {call::flush_tree_directory, "flush_tree_directory", {hcb_write, hcj_write}},
        {call::delete_journal, "delete_journal", {hcb_write, hcj_write}},
        {call::open_existing_tree, "open_existing_tree", {"Cannot open KORVALD.HCB file."}},
        // A look-up of a rebuild's redo that cannot tell is taken as one.
        {call::redo_pending, "redo_pending", {"KORVALD.HCR file is pending: run hcbtool first."}},
        {call::open_list,
         "open_list",
         {"Unable to open KORVALD.HBB file.", "Cannot open KORVALD.HBB file."}},
        {call::list_is_writable, "list_is_writable", {"Cannot open KORVALD.HBB file."}},
        {call::create_new_list, "create_new_list", {"Cannot open KORVALD.HBB file."}},
        {call::replace_list, "replace_list", {hbb_write}},
        {call::delete_list, "delete_list", {}},
        {call::open_tree, "open_tree", {"Cannot open KORVALD.HCB file."}},
        {call::create_temp, "create_temp", {"Unable to open temporary file."}},
        {call::read, "read", {hbb_read, temp_read, hcb_read}},
        {call::write, "write", {temp_write, hbb_write, hcb_write, hcj_write}},
        {call::seek, "seek", {temp_read, hcb_read, hcb_write, hcj_write}},
        // The tree's length is taken as it is opened.
        {call::length, "length", {"Cannot open KORVALD.HCB file."}},
        {call::sync, "sync", {hcb_write, hcj_write}},
        {call::close, "close", {}},
        {call::truncate, "truncate", {hcb_write}},
    };
    return all;
}

const std::vector<station_case>& cases() {
    static const std::vector<station_case> all = {empty_list(), one_line(), thirteen_lines(),
                                                  hundreds_with_tree()};
    return all;
}

void set_up_station(const station_case& c) {
    memory_platform::reset();
    current().files[list_name].bytes = c.list;
    if (c.has_tree) current().files[tree_name].bytes = c.tree;
    current().keys.assign({'Y'});
}

bool has(const char* name) { return current().files.count(name) != 0; }

// The station as a stopped run leaves it: a complete list (or none, once the
// conversion has deleted it) and a tree that a stop may leave.
std::string stopped_station_fault(const station_case& c) {
    const expectations& e = expected_for(c);
    if (has(list_name)) {
        const std::string& list = current().files[list_name].bytes;
        bool complete = false;
        for (const std::string& l : e.lists) complete = complete || l == list;
        if (!complete) return "the list on disk is not complete";
        if (list != e.lists[3]) {
            bool untouched = c.has_tree
                                 ? has(tree_name) && current().files[tree_name].bytes == c.tree
                                 : !has(tree_name);
            if (!untouched) return "the tree changed before the conversion";
        }
    }
    if (has(tree_name)) {
        const char* journal_name = station_names::tree_log;
        const std::string* journal =
            has(journal_name) ? &current().files[journal_name].bytes : nullptr;
        std::string fault =
            stopped_tree_fault(inspect_tree_bytes(current().files[tree_name].bytes, journal),
                               e.bounds, store_unlinked_tail);
        if (!fault.empty()) return fault;
    } else if (c.has_tree) {
        return "the tree file is gone";
    }
    return "";
}

// After a restart (the process's buckets are gone with it), a new run must
// finish the job: every callsign with the BBS of its last line.
std::string rerun_fault(const station_case& c) {
    auto files = current().files;
    memory_platform::reset();
    current().files = files;
    current().keys.assign({'Y'});
    bool list_there = has(list_name);
    std::string list = list_there ? current().files[list_name].bytes : "";
    int code = memory_platform::run_veltrim();
    std::string merged_from =
        list_there ? list_model::pass_results(list)[3] : expected_for(c).lists[3];
    if (!list_there) {
        if (code != 1) return "a run without a list ended with " + std::to_string(code);
    } else {
        if (code != 0) return "the new run failed: " + failure_line(current().console);
        if (has(list_name)) return "the new run left the list";
    }
    if (has(new_list_name)) return "a new list is left behind";
    if (!memory_platform::leftover_temps().empty()) return "buckets are left behind";
    if (!has(tree_name)) return "no tree after the new run";
    std::string fault = final_tree_fault(inspect_tree_bytes(current().files[tree_name].bytes),
                                         c.before, list_model::entries(merged_from));
    return fault.empty() ? "" : "after the new run: " + fault;
}

// The outcome of a run in which one call failed.
std::string failed_run_fault(const station_case& c, const kind_info& kind, int code) {
    const std::string& console = current().console;
    bool summary = console.find("Done, ") != std::string::npos;
    if (kind.messages.empty() || (kind.may_be_absorbed && code == 0)) {
        if (code != 0 || !summary) return "an unreported failure stopped the run";
        return "";
    }
    // A block of new records whose write fails goes out again record by
    // record: when that succeeds the run completes, and the new run below
    // checks the tree it left.
    bool recovered = code == 0 && summary && !has(list_name) && kind.kind == call::write;
    if (recovered) return "";
    if (code != 1) return "exit code " + std::to_string(code) + " after a failed call";
    if (summary) return "the summary was printed after a failure";
    std::string line = failure_line(console);
    if (kind.messages.count(line) == 0) return "unexpected last line \"" + line + "\"";
    if (has(new_list_name)) return "a new list is left behind";
    if (!memory_platform::leftover_temps().empty()) return "buckets are left behind";
    if (!has(list_name)) return "the list was deleted after a failure";
    return stopped_station_fault(c);
}

int64_t calls_of_kind(const station_case& c, call kind) {
    set_up_station(c);
    memory_platform::fail_nth(kind, INT64_MAX);
    EXPECT_EQ(memory_platform::run_veltrim(), 0);
    return current().calls_made;
}

struct fault_param {
    size_t case_index;
    size_t kind_index;
    bool crash;
};

void PrintTo(const fault_param& param, std::ostream* out) {
    *out << cases()[param.case_index].name << ", " << kinds()[param.kind_index].name;
}

std::string param_name(const testing::TestParamInfo<fault_param>& info) {
    return std::string(cases()[info.param.case_index].name) + "_" +
           kinds()[info.param.kind_index].name;
}

// The calls a case never makes: an empty list gives no bucket, list or
// record anything to write, and no insert measures the tree; the tree is
// cut back only after a failed block write (TruncateAfterAFailedBlock).
// A run that writes nothing into the tree (an empty list) makes no journal.
bool never_made(const station_case& c, call kind) {
    if (kind == call::truncate) return true;
    // The tree there is opened before the passes, never created.
    if (c.has_tree && kind == call::open_tree) return true;
    bool journal = kind == call::create_journal || kind == call::delete_journal;
    return c.list.empty() && (kind == call::write || kind == call::length || journal);
}

// Each case with each kind of call it makes; every suite asserts that its
// case makes at least one.
std::vector<fault_param> every(bool crash) {
    std::vector<fault_param> params;
    for (size_t c = 0; c < cases().size(); ++c) {
        for (size_t k = 0; k < kinds().size(); ++k) {
            if (!never_made(cases()[c], kinds()[k].kind)) params.push_back({c, k, crash});
        }
    }
    return params;
}

void report(const char* what, const station_case& c, const kind_info& k, int64_t tried,
            int64_t survived) {
    printf("[ figures  ] %s %s %s: %lld tried, %lld survived\n", what, c.name, k.name,
           (long long)tried, (long long)survived);
    record_figure("faults." + figure_variant() + "." + what + "." + c.name + "." + k.name, tried);
}

class EveryCallFails : public testing::TestWithParam<fault_param> {};

// The outcome of a run whose nth call of the kind fails, or (crash) before
// which the process stops dead: "" when nothing is wrong, on this run and
// on the next.
std::string fault_at(const station_case& c, const kind_info& kind, int64_t n, bool crash) {
    set_up_station(c);
    memory_platform::fail_nth(kind.kind, n, crash);
    std::string fault;
    if (crash) {
        bool crashed = false;
        try {
            memory_platform::run_veltrim();
        } catch (const memory_platform::process_crash&) {
            crashed = true;
        }
        fault = crashed ? stopped_station_fault(c) : "the planned stop did not happen";
    } else {
        fault = failed_run_fault(c, kind, memory_platform::run_veltrim());
    }
    return fault.empty() ? rerun_fault(c) : fault;
}

// Every call of the parameter's kind in turn, up to the first fault.
void at_every_call(const fault_param& param) {
    const station_case& c = cases()[param.case_index];
    const kind_info& kind = kinds()[param.kind_index];
    int64_t total = calls_of_kind(c, kind.kind);
    ASSERT_GT(total, 0) << "a run makes no " << kind.name << " call";
    int64_t survived = 0;
    for (int64_t n = 1; n <= total; ++n) {
        std::string fault = fault_at(c, kind, n, param.crash);
        if (!fault.empty()) {
            ADD_FAILURE() << (param.crash ? "stop at " : "") << kind.name << " call " << n << " of "
                          << total << ": " << fault;
            break;
        }
        ++survived;
    }
    report(param.crash ? "stopped" : "failed", c, kind, total, survived);
}

TEST_P(EveryCallFails, ReportsItAndLosesNothing) { at_every_call(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Runs, EveryCallFails, testing::ValuesIn(every(false)), param_name);

class StopDeadAtEveryCall : public testing::TestWithParam<fault_param> {};

// A crash (power cut, kill) just before the call: nothing is cleaned up.
TEST_P(StopDeadAtEveryCall, LeavesACompleteListAndASoundTree) { at_every_call(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Runs, StopDeadAtEveryCall, testing::ValuesIn(every(true)), param_name);

class TruncateAfterAFailedBlock : public testing::TestWithParam<size_t> {};

// The disk full at every byte from what the station holds on, and the cut
// of the tree back to its old end after the failed block write failing as
// well: the run reports a failed tree write, loses nothing, and the next
// run completes.
TEST_P(TruncateAfterAFailedBlock, IsReportedAndLosesNothing) {
    const station_case& c = cases()[GetParam()];
    const kind_info& truncate =
        *std::find_if(kinds().begin(), kinds().end(),
                      [](const kind_info& k) { return k.kind == call::truncate; });
    int64_t tried = 0;
    // Up to room for the passes (the list, its buckets and its next version)
    // and a record for every line.
    int64_t start = int64_t(c.list.size() + c.tree.size());
    int64_t most = start + 3 * int64_t(c.list.size()) + 23 * int64_t(c.list.size() / 2 + 1);
    for (int64_t capacity = start; capacity <= most; ++capacity) {
        set_up_station(c);
        current().faults.disk_capacity = capacity;
        memory_platform::fail_nth(call::truncate, 1);
        int code = memory_platform::run_veltrim();
        if (code == 0 && current().calls_made == 0) break;  // the whole run fits
        if (current().calls_made == 0) continue;            // the disk ran out elsewhere
        ++tried;
        std::string fault = failed_run_fault(c, truncate, code);
        if (fault.empty()) fault = rerun_fault(c);
        ASSERT_EQ(fault, "") << "disk of " << capacity << " bytes";
    }
    printf("[ figures  ] failed truncate %s: %lld disk sizes\n", c.name, (long long)tried);
    EXPECT_GT(tried, 0) << "no failed block write was cut back";
}

// The cases whose new records a full disk can stop in a block (the one with
// a tree runs out of room in the passes first).
INSTANTIATE_TEST_SUITE_P(Runs, TruncateAfterAFailedBlock, testing::Range(size_t(1), size_t(3)),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(cases()[info.param].name);
                         });

class FullDisk : public testing::TestWithParam<size_t> {};

// The disk fills up at every possible byte: capacities from what the
// station holds up to what a whole run needs.
TEST_P(FullDisk, FromEveryByteOn) {
    const station_case& c = cases()[GetParam()];
    int64_t start = int64_t(c.list.size() + c.tree.size());
    int64_t survived = 0;
    int64_t tried = 0;
    std::set<std::string> seen;
    for (int64_t capacity = start;; ++capacity) {
        set_up_station(c);
        current().faults.disk_capacity = capacity;
        int code = memory_platform::run_veltrim();
        ++tried;
        std::string fault;
        if (code == 0) {
            fault = has(list_name) ? "the list was kept after a complete run" : "";
            if (fault.empty()) {
                fault = final_tree_fault(inspect_tree_bytes(current().files[tree_name].bytes),
                                         c.before, list_model::entries(expected_for(c).lists[3]));
            }
        } else {
            static const kind_info full = {
                call::write, "write", {temp_write, hbb_write, hcb_write, hcj_write}};
            fault = failed_run_fault(c, full, code);
            seen.insert(failure_line(current().console));
            if (fault.empty()) fault = rerun_fault(c);
        }
        if (!fault.empty()) {
            ADD_FAILURE() << "disk of " << capacity << " bytes: " << fault;
            break;
        }
        ++survived;
        if (code == 0) break;
    }
    printf(
        "[ figures  ] full disk %s: %lld capacities from %lld bytes, %lld survived; ran out with:",
        c.name, (long long)tried, (long long)start, (long long)survived);
    for (const std::string& s : seen) printf(" \"%s\"", s.c_str());
    printf("\n");
    record_figure("faults." + figure_variant() + ".full_disk." + c.name, tried);
}

INSTANTIATE_TEST_SUITE_P(Runs, FullDisk, testing::Range(size_t(0), cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(cases()[info.param].name);
                         });

// A station that a replacement stopped after its old list went aside: the
// old list under KORVALD.HBO, the complete new one under KORVALD.HBN.  Any
// single call of the first run failing, or the process stopping dead
// before it, and runs after it until one completes: the tree then holds
// the entries of one of the two lists, and nothing is left beside it.
TEST(StoppedReplacement, EveryCallFailingOrStoppingEndsWithOneWholeList) {
    const std::string old_list = "KILO @ OLD1\r\nTANGO @ OLD1\r\n";
    const std::string new_list = "ECHO @ NEW1\r\nGOLF @ NEW1\r\nKILO @ NEW1\r\n";
    auto set_up = [&] {
        memory_platform::reset();
        current().files[station_names::old_list].bytes = old_list;
        current().files[station_names::new_list].bytes = new_list;
        current().keys.assign({'Y'});
    };
    auto converted = [](const std::string& list) {
        tree_view tree = inspect_tree_bytes(current().files[tree_name].bytes);
        return final_tree_fault(tree, {}, list_model::entries(list_model::pass_results(list)[3]));
    };
    int64_t tried = 0;
    for (const kind_info& kind : kinds()) {
        for (bool crash : {false, true}) {
            set_up();
            memory_platform::fail_nth(kind.kind, INT64_MAX);
            ASSERT_EQ(memory_platform::run_veltrim(), 0) << kind.name;
            ASSERT_TRUE(converted(new_list).empty()) << kind.name;
            int64_t total = current().calls_made;
            for (int64_t n = 1; n <= total; ++n, ++tried) {
                set_up();
                memory_platform::fail_nth(kind.kind, n, crash);
                // Runs, each after a restart, until only the tree is left.
                for (int run = 0; run < 3; ++run) {
                    try {
                        memory_platform::run_veltrim();
                    } catch (const memory_platform::process_crash&) {}
                    auto files = current().files;
                    memory_platform::reset();
                    current().files = files;
                    current().keys.assign({'Y'});
                    if (files.size() == 1 && files.count(tree_name) == 1) break;
                }
                std::string where = std::string(crash ? "stop at " : "failure of ") + kind.name +
                                    " call " + std::to_string(n) + ": ";
                ASSERT_EQ(current().files.size(), 1u) << where << "more than the tree is left";
                EXPECT_TRUE(converted(new_list).empty() || converted(old_list).empty())
                    << where << "the tree holds neither list";
            }
        }
    }
    EXPECT_GT(tried, 0);
}

}  // namespace
