// SPDX-License-Identifier: MIT
// The converter with its DOS layer, built for the host over an in-memory
// DOS: every INT 21h file function of whole runs fails in turn, or the
// machine stops dead before it (after each step of the list's replacement:
// rename aside, rename in, delete), or the disk fills up at every byte,
// honestly or as DOSBox does (a write that reports success and loses the
// bytes), or a break comes before it.  After a stop the next run must find a
// complete list once it has recovered, and complete the conversion; after a
// failure the run must say so and leave a complete list and nothing else;
// after a break the list is in its place and nothing else is left.  Also:
// the stale-bucket clean-up, the console's raw mode, and the in-memory DOS's
// own search.
#include <gtest/gtest.h>

#include <stdio.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "console_text.h"
#include "dos_exit.h"
#include "dos_files.h"
#include "dos_restart.h"
#include "fake_dos.h"
#include "figures_file.h"
#include "layer.h"
#include "list_model.h"
#include "platform.h"
#include "station_cases.h"
#include "station_names.h"
#include "tree_inspect.h"
#include "tree_recovery.h"
#include "veltrim.h"

namespace {

struct process_end {
    int code;
};

}  // namespace

// The return to DOS, at the end of the layer's own exit_process.
void dos_exit(int code) { throw process_end{code}; }

namespace {

using fake_dos::function;

const std::string list_path = STATION_SYSTEM "\\" STATION_LIST;
const std::string tree_path = STATION_SYSTEM "\\" STATION_TREE;

// The layer gathers appended records in far memory and writes them as one
// block before their links: a stop between the two leaves every record of
// the block unlinked (at the end of the file, with -1 links).
constexpr uint64_t gathered_records = 100000;

const std::set<std::string> failure_messages = {
    "Unable to open KORVALD.HBB file.", "Unable to open temporary file.",
    "Cannot open KORVALD.HBB file.", "Cannot open KORVALD.HCB file.",
    "Cannot read KORVALD.HBB file.", "Cannot write KORVALD.HBB file.",
    "Cannot write temporary file.", "Cannot read temporary file.", "Cannot write KORVALD.HCB file.",
    "Cannot read KORVALD.HCB file.", "KORVALD.HCB file is damaged.",
    "Cannot write KORVALD.HCJ file.", "Cannot read KORVALD.HCJ file.",
    // A look-up of a rebuild's redo that fails is taken as one.
    "KORVALD.HCR file is pending: run hcbtool first."};

// Functions whose failure the run must report: the others (close, delete,
// flush, and the look-ups) may also be absorbed by a complete run.
bool must_be_reported(function f) {
    return f == function::open || f == function::create || f == function::read ||
           f == function::write || f == function::seek || f == function::commit ||
           f == function::rename;
}

const std::vector<station_case>& cases() {
    static const std::vector<station_case> all = {empty_list(), one_line(), thirteen_lines(),
                                                  hundreds_with_tree()};
    return all;
}

// A restart of the machine, which also ends a break the layer was ending.
void restart_machine() {
    fake_dos::restart_machine();
    dos_run_ending = 0;
}

// A parameter of the every-call suites: a case of cases(), plus
// small_far_memory for a program block whose far memory holds the tree as
// found and three records more, so that the run outgrows it and goes on
// with a DOS call per read and write.
constexpr size_t small_far_memory = 100;
size_t far_memory_plan = 0;

const station_case& case_of(size_t param) {
    far_memory_plan = param;
    return cases()[param % small_far_memory];
}

std::string case_name(const testing::TestParamInfo<size_t>& info) {
    return std::string(cases()[info.param % small_far_memory].name);
}

// The far memory a parameter plans, as the figures' keys name it.
std::string memory_name(size_t param) {
    return param >= small_far_memory ? "small_far_memory" : "far_memory";
}

void set_up(const station_case& c) {
    restart_machine();
    fake_dos::reset();
    if (far_memory_plan >= small_far_memory) {
        fake_dos::current().far_bytes = uint32_t(c.tree.size() + 3 * 23);
    }
    fake_dos::current().input = "Y";
    fake_dos::current().files[list_path] = c.list;
    if (c.has_tree) fake_dos::current().files[tree_path] = c.tree;
}

int run() {
    try {
        platform::exit_process(veltrim_run());
    } catch (const process_end& end) {
        return end.code;
    }
}

bool has(const std::string& path) { return fake_dos::current().files.count(path) != 0; }

std::string system_listing() {
    std::string names;
    for (const std::string& n : fake_dos::system_files()) names += n + " ";
    return names;
}

// Only the list and the tree are in SYSTEM (the list only when present is
// allowed).
bool only_list_and_tree() {
    for (const std::string& n : fake_dos::system_files()) {
        if (n != station_names::list && n != station_names::tree) return false;
    }
    return true;
}

// As only_list_and_tree, but a run that failed or was broken off once the
// conversion had begun may leave the tree's journal: its marker lets the
// next run take back the records it appended (rerun_fault checks that the
// next run leaves the tree alone).
bool only_list_tree_and_journal() {
    bool converting = fake_dos::current().console.find("CONVERTING THE FILE") != std::string::npos;
    for (const std::string& n : fake_dos::system_files()) {
        bool journal = n == station_names::tree_log && converting;
        if (n != station_names::list && n != station_names::tree && !journal) return false;
    }
    return true;
}

std::string list_and_tree_fault(const station_case& c) {
    const expectations& e = expected_for(c);
    if (!has(list_path)) return "no list in place";
    const std::string& list = fake_dos::current().files[list_path];
    bool complete = false;
    for (const std::string& l : e.lists) complete = complete || l == list;
    if (!complete) return "the list in place is not complete";
    if (list != e.lists[3]) {
        bool untouched = c.has_tree
                             ? has(tree_path) && fake_dos::current().files[tree_path] == c.tree
                             : !has(tree_path);
        if (!untouched) return "the tree changed before the conversion";
    }
    if (!has(tree_path)) return c.has_tree ? "the tree is gone" : "";
    tree_bounds bounds = e.bounds;
    bounds.unlinked_allowed = gathered_records;
    const std::string journal_path = STATION_SYSTEM "\\" STATION_TREE_LOG;
    const std::string* journal =
        has(journal_path) ? &fake_dos::current().files[journal_path] : nullptr;
    return stopped_tree_fault(inspect_tree_bytes(fake_dos::current().files[tree_path], journal),
                              bounds);
}

// A new run (after a restart) completes the conversion of the list it finds,
// and leaves only the tree.  Once a run has completed and deleted the list,
// the next one must find none.
std::string rerun_fault(const station_case& c, bool completed) {
    bool deleted = completed && !has(list_path);
    restart_machine();
    fake_dos::recover_station();
    bool list_there = has(list_path);
    if (deleted && list_there)
        return "the next run found a list again after the list was converted and deleted";
    std::string merged_from =
        list_there ? list_model::pass_results(fake_dos::current().files[list_path])[3]
                   : expected_for(c).lists[3];
    int code = run();
    if (list_there && code != 0)
        return "the new run failed: " + failure_line(fake_dos::current().console);
    if (!list_there && code != 1) return "a run without a list did not fail";
    if (fake_dos::system_files() != std::vector<std::string>{"KORVALD.HCB"}) {
        return "after the new run SYSTEM holds " + system_listing();
    }
    std::string fault = final_tree_fault(inspect_tree_bytes(fake_dos::current().files[tree_path]),
                                         c.before, list_model::entries(merged_from));
    return fault.empty() ? "" : "after the new run: " + fault;
}

// The calls an every-call suite goes through; none would leave it nothing
// to try.
int64_t calls_in_clean_run(const station_case& c) {
    set_up(c);
    EXPECT_EQ(run(), 0);
    EXPECT_GT(fake_dos::current().calls_made, 0) << "a clean run made no DOS call";
    return fake_dos::current().calls_made;
}

// A run over the case's station in which DOS call n fails: its exit code.
int run_failing_call(const station_case& c, int64_t n) {
    set_up(c);
    fake_dos::current().fail_call = n;
    return run();
}

class DosEveryCallFails : public testing::TestWithParam<size_t> {};

TEST_P(DosEveryCallFails, ReportsItOrCompletesAndLosesNothing) {
    const station_case& c = case_of(GetParam());
    int64_t total = calls_in_clean_run(c);
    int64_t survived = 0;
    int64_t reported = 0;
    for (int64_t n = 1; n <= total; ++n) {
        int code = run_failing_call(c, n);
        function failed = fake_dos::current().planned;
        std::string console = fake_dos::current().console;
        std::string fault;
        if (code == 1) {
            ++reported;
            if (console.find("Done, ") != std::string::npos) fault = "the summary was printed";
            if (fault.empty() && failure_messages.count(failure_line(console)) == 0) {
                fault = "unexpected last line \"" + failure_line(console) + "\"";
            }
            if (fault.empty()) fault = list_and_tree_fault(c);
        } else if (code == 0) {
            // A block of new records whose write (the move before it, or the
            // check that it arrived) fails goes out again record by record;
            // the tree is checked below.
            bool recovered = (failed == function::write || failed == function::seek ||
                              failed == function::open) &&
                             fake_dos::current().planned_path == tree_path;
            if (must_be_reported(failed) && !recovered) fault = "the failure was not reported";
            if (console.find("Done, ") == std::string::npos)
                fault = "exit code 0 without the summary";
            if (fault.empty() && has(tree_path)) {
                fault = final_tree_fault(inspect_tree_bytes(fake_dos::current().files[tree_path]),
                                         c.before, list_model::entries(expected_for(c).lists[3]));
            }
        } else {
            fault = "exit code " + std::to_string(code);
        }
        if (fault.empty()) fault = rerun_fault(c, code == 0);
        if (!fault.empty()) {
            ADD_FAILURE() << "call " << n << " of " << total << " ("
                          << fake_dos::function_name(failed) << ") failed, exit code " << code
                          << ": " << fault;
            break;
        }
        ++survived;
    }
    printf("[ figures  ] DOS layer, failed call %s: %lld tried, %lld survived, %lld reported\n",
           c.name, (long long)total, (long long)survived, (long long)reported);
    record_figure("dos_layer.failed_call." + memory_name(GetParam()) + "." + c.name, total);
}

INSTANTIATE_TEST_SUITE_P(Lists, DosEveryCallFails, testing::Range(size_t(0), cases().size()),
                         case_name);
INSTANTIATE_TEST_SUITE_P(SmallFarMemory, DosEveryCallFails,
                         testing::Range(small_far_memory, small_far_memory + cases().size()),
                         case_name);

}  // namespace

namespace {

struct undeletable_case {
    const char* name;
    bool left_by_a_stopped_run;  // the old list stands beside the list before the run
    int attempt;                 // the deletion of the old list that fails; 0: every one
};

void PrintTo(const undeletable_case& c, std::ostream* out) { *out << c.name; }

class UndeletableOldList : public testing::TestWithParam<undeletable_case> {};

// An old list that cannot be deleted beside the list must not come back
// once the run has converted and deleted the list: the run stops instead,
// before its passes when a stopped run left the old list, and the next run,
// once the old list can go, converts the list.
TEST_P(UndeletableOldList, StopsTheRunAndNeverComesBack) {
    const undeletable_case& u = GetParam();
    const station_case& c = cases()[2];
    set_up(c);
    const std::string old_list_path = STATION_SYSTEM "\\" STATION_OLD_LIST;
    if (u.left_by_a_stopped_run) fake_dos::current().files[old_list_path] = "STALE @ OLD1\r\n";
    fake_dos::current().undeletable = old_list_path;
    fake_dos::current().undeletable_attempt = u.attempt;
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(failure_line(fake_dos::current().console), "Cannot write KORVALD.HBB file.");
    if (u.left_by_a_stopped_run) {
        EXPECT_EQ(fake_dos::current().console.find("UNORDERING"), std::string::npos);
        EXPECT_EQ(fake_dos::current().files[list_path], c.list);
        EXPECT_TRUE(has(old_list_path));
        EXPECT_FALSE(has(tree_path));
    } else {
        EXPECT_EQ(fake_dos::current().files[list_path], expected_for(c).lists[3]);
    }
    fake_dos::current().undeletable.clear();
    EXPECT_EQ(rerun_fault(c, false), "");
    restart_machine();
    EXPECT_EQ(run(), 1) << "the old list came back";
    EXPECT_EQ(failure_line(fake_dos::current().console), "Unable to open KORVALD.HBB file.");
}

INSTANTIATE_TEST_SUITE_P(DosListReplacement, UndeletableOldList,
                         testing::Values(
                             // Recovery's attempt, then those of passes 1, 2, 3.
                             undeletable_case{"set_aside_by_the_third_pass", false, 4},
                             undeletable_case{"left_by_a_stopped_run", true, 0}),
                         [](const testing::TestParamInfo<undeletable_case>& info) {
                             return std::string(info.param.name);
                         });

// DOSBox on a full host disk can report a tree record's write and lose its
// bytes: the run must stop before it writes the parent's link to them.
TEST(DosTreeAppend, LostRecordIsFoundBeforeItIsLinked) {
    const station_case& c = cases()[2];
    set_up(c);
    fake_dos::current().disk_capacity = 372;  // runs out in the middle of a record
    fake_dos::current().silent_full_disk = true;
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(failure_line(fake_dos::current().console), "Cannot write KORVALD.HCB file.");
    EXPECT_EQ(list_and_tree_fault(c), "");
    EXPECT_EQ(rerun_fault(c, false), "");
}

class DosStopBeforeEveryCall : public testing::TestWithParam<size_t> {};

// The machine stops dead before each call (a power cut or a reset between
// two steps): the next run, once it has recovered the list, finds a
// complete one, and completes the conversion.
TEST_P(DosStopBeforeEveryCall, NextRunFindsACompleteList) {
    const station_case& c = case_of(GetParam());
    int64_t total = calls_in_clean_run(c);
    int64_t survived = 0;
    std::map<std::string, int64_t> stopped_before;
    for (int64_t n = 1; n <= total; ++n) {
        set_up(c);
        fake_dos::current().fail_call = n;
        fake_dos::current().stop = true;
        bool stopped = fake_dos::stops_during(run);
        function at = fake_dos::current().planned;
        std::string fault = stopped ? "" : "the planned stop did not happen";
        bool deleted = false;
        if (fault.empty()) {
            restart_machine();
            fake_dos::recover_station();
            deleted =
                !has(list_path) && has(tree_path) &&
                final_tree_fault(inspect_tree_bytes(fake_dos::current().files[tree_path]), c.before,
                                 list_model::entries(expected_for(c).lists[3])) == "";
            if (!deleted) fault = list_and_tree_fault(c);
            if (fault.empty() && !only_list_and_tree())
                fault = "after recovery SYSTEM holds " + system_listing();
        }
        if (fault.empty()) fault = rerun_fault(c, deleted);
        if (!fault.empty()) {
            ADD_FAILURE() << "stop before call " << n << " of " << total << " ("
                          << fake_dos::function_name(at) << "): " << fault;
            break;
        }
        ++stopped_before[fake_dos::function_name(at)];
        ++survived;
    }
    printf("[ figures  ] DOS layer, stop before call %s: %lld tried, %lld survived;", c.name,
           (long long)total, (long long)survived);
    for (const auto& [name, count] : stopped_before)
        printf(" %s %lld", name.c_str(), (long long)count);
    printf("\n");
    record_figure("dos_layer.stop_before." + memory_name(GetParam()) + "." + c.name, total);
}

INSTANTIATE_TEST_SUITE_P(Lists, DosStopBeforeEveryCall, testing::Range(size_t(0), cases().size()),
                         case_name);
INSTANTIATE_TEST_SUITE_P(SmallFarMemory, DosStopBeforeEveryCall,
                         testing::Range(small_far_memory, small_far_memory + cases().size()),
                         case_name);

struct disk_param {
    size_t case_index;
    bool silent;
};

void PrintTo(const disk_param& param, std::ostream* out) {
    *out << cases()[param.case_index].name
         << (param.silent ? ", bytes lost silently" : ", short writes");
}

class DosFullDisk : public testing::TestWithParam<disk_param> {};

// The disk fills up from every byte on, up to the room a whole run needs.
TEST_P(DosFullDisk, FromEveryByteOn) {
    const station_case& c = cases()[GetParam().case_index];
    int64_t start = int64_t(c.list.size() + c.tree.size());
    int64_t tried = 0;
    std::set<std::string> messages;
    for (int64_t capacity = start;; ++capacity) {
        set_up(c);
        fake_dos::current().disk_capacity = capacity;
        fake_dos::current().silent_full_disk = GetParam().silent;
        int code = run();
        ++tried;
        std::string console = fake_dos::current().console;
        std::string fault;
        if (code == 0) {
            if (has(list_path) ||
                fake_dos::system_files() != std::vector<std::string>{"KORVALD.HCB"}) {
                fault = "a complete run left SYSTEM holding " + system_listing();
            }
            if (fault.empty()) {
                fault = final_tree_fault(inspect_tree_bytes(fake_dos::current().files[tree_path]),
                                         c.before, list_model::entries(expected_for(c).lists[3]));
            }
            if (fault.empty()) break;
        } else {
            messages.insert(failure_line(console));
            if (code != 1 || failure_messages.count(failure_line(console)) == 0)
                fault = "no failure message";
            if (fault.empty() && !only_list_tree_and_journal())
                fault = "SYSTEM holds " + system_listing();
            if (fault.empty()) fault = list_and_tree_fault(c);
            if (fault.empty()) fault = rerun_fault(c, false);
        }
        if (!fault.empty()) {
            ADD_FAILURE() << "disk of " << capacity << " bytes: " << fault;
            return;
        }
    }
    printf(
        "[ figures  ] DOS layer, full disk %s%s: %lld capacities from %lld bytes survived; "
        "messages:",
        c.name, GetParam().silent ? " (bytes lost silently)" : "", (long long)tried,
        (long long)start);
    for (const std::string& m : messages) printf(" \"%s\"", m.c_str());
    printf("\n");
    record_figure(
        std::string("dos_layer.full_disk.") + (GetParam().silent ? "silent." : "short.") + c.name,
        tried);
}

std::vector<disk_param> every_disk() {
    std::vector<disk_param> params;
    for (size_t c = 0; c < cases().size(); ++c) {
        params.push_back({c, false});
        params.push_back({c, true});
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Lists, DosFullDisk, testing::ValuesIn(every_disk()),
                         [](const testing::TestParamInfo<disk_param>& info) {
                             return std::string(cases()[info.param.case_index].name) +
                                    (info.param.silent ? "_silent" : "_short_writes");
                         });

// A conversion of 3,000 new callsigns (69,000 bytes of records) stopped by a
// full disk, then run again and again with 8 KiB more room each time: each
// run completes or stops with the list kept and a sound tree, a run takes
// back the records a stopped one appended (no orphans, never more than a
// whole conversion), and the station completes by the room at which a
// fresh one completes, plus the tree's own room (the passes of a resumed run
// run beside the records merged so far).
TEST(DosFullDiskMoreRoom, EachRunTakesBackTheStoppedRunsRecords) {
    constexpr int64_t step = 8 * 1024;
    station_case c{"three_thousand_new_callsigns", ""};
    for (uint32_t i = 0; i < 3000; ++i)
        c.list += callsign_of(i) + " @ H" + std::to_string(i % 9) + "\r\n";
    const uint64_t whole_tree = 3000 * 23;
    int64_t first_stop = 0, fresh_completes = 0;
    for (int64_t room = step; fresh_completes == 0 && room < 4 * 1024 * 1024; room += step) {
        set_up(c);
        fake_dos::current().disk_capacity = room;
        int code = run();
        if (code == 0) fresh_completes = room;
        bool converting =
            fake_dos::current().console.find("CONVERTING THE FILE") != std::string::npos;
        if (first_stop == 0 && code != 0 && converting) first_stop = room;
    }
    ASSERT_NE(first_stop, 0) << "no fresh run stopped in the conversion";
    ASSERT_NE(fresh_completes, 0);
    set_up(c);
    fake_dos::current().disk_capacity = first_stop;
    ASSERT_EQ(run(), 1);
    ASSERT_EQ(list_and_tree_fault(c), "");
    int stopped = 1;
    for (int64_t room = first_stop + step;; room += step) {
        // A resumed run's passes run beside the records already merged.
        ASSERT_LE(room, fresh_completes + int64_t(whole_tree) + step)
            << stopped << " runs stopped, and a fresh station completes with " << fresh_completes
            << " bytes";
        restart_machine();
        fake_dos::recover_station();
        fake_dos::current().disk_capacity = room;
        std::vector<std::string> lists =
            list_model::pass_results(fake_dos::current().files[list_path]);
        int code = run();
        if (code == 0) break;
        ++stopped;
        ASSERT_EQ(code, 1);
        ASSERT_TRUE(only_list_tree_and_journal()) << system_listing();
        ASSERT_TRUE(has(list_path) && has(tree_path));
        bool complete = false;
        for (const std::string& l : lists)
            complete = complete || l == fake_dos::current().files[list_path];
        ASSERT_TRUE(complete) << "the list in place is not complete, room of " << room << " bytes";
        tree_bounds bounds{c.before, list_model::all_bbs(list_model::entries(lists[3]))};
        bounds.unlinked_allowed = gathered_records;
        ASSERT_EQ(
            stopped_tree_fault(inspect_tree_bytes(fake_dos::current().files[tree_path]), bounds),
            "")
            << "room of " << room << " bytes";
        ASSERT_LE(fake_dos::current().files[tree_path].size(), whole_tree)
            << "the tree grows by orphans, room of " << room << " bytes";
    }
    ASSERT_EQ(fake_dos::system_files(), std::vector<std::string>{"KORVALD.HCB"});
    const std::string& tree = fake_dos::current().files[tree_path];
    ASSERT_EQ(final_tree_fault(inspect_tree_bytes(tree), c.before,
                               list_model::entries(expected_for(c).lists[3])),
              "");
    EXPECT_EQ(inspect_tree_bytes(tree).findings.unreachable_records, 0u);
    EXPECT_EQ(tree.size(), whole_tree);
    printf(
        "[ figures  ] DOS layer, more room each run: first stop with %lld bytes, %d runs "
        "stopped, a fresh station completes with %lld bytes\n",
        (long long)first_stop, stopped, (long long)fresh_completes);
}

}  // namespace

namespace {

// DOS's INT 23h at a break, as the layer's entry (dos_break.S) takes it: a
// break while the run ends is ignored and the call goes on.
void break_entry() {
    if (dos_run_ending == 0) platform::exit_process(1);
}

class DosBreakBeforeEveryCall : public testing::TestWithParam<size_t> {};

// A break (Ctrl-C with BREAK ON) before each call of a whole run: the run
// ends with the list in its place and complete, or converted and deleted
// with the whole tree, and no bucket, new list or old list behind it.
TEST_P(DosBreakBeforeEveryCall, LeavesTheListInPlaceAndNothingElse) {
    const station_case& c = cases()[GetParam()];
    int64_t total = calls_in_clean_run(c);
    std::map<std::string, int64_t> broken_before;
    for (int64_t n = 1; n <= total; ++n) {
        set_up(c);
        fake_dos::current().fail_call = n;
        fake_dos::current().break_handler = break_entry;
        int code = run();
        function at = fake_dos::current().planned;
        std::string fault;
        if (!only_list_tree_and_journal()) fault = "SYSTEM holds " + system_listing();
        bool deleted = !has(list_path);
        if (fault.empty() && deleted) {
            fault = has(tree_path)
                        ? final_tree_fault(inspect_tree_bytes(fake_dos::current().files[tree_path]),
                                           c.before, list_model::entries(expected_for(c).lists[3]))
                        : "neither list nor tree";
        } else if (fault.empty()) {
            fault = list_and_tree_fault(c);
        }
        if (fault.empty() && code != 1 && !(code == 0 && deleted))
            fault = "exit code " + std::to_string(code);
        if (fault.empty()) fault = rerun_fault(c, deleted);
        if (!fault.empty()) {
            ADD_FAILURE() << "break before call " << n << " of " << total << " ("
                          << fake_dos::function_name(at) << "), exit code " << code << ": "
                          << fault;
            break;
        }
        ++broken_before[fake_dos::function_name(at)];
    }
    printf("[ figures  ] DOS layer, break before call %s: %lld tried;", c.name, (long long)total);
    for (const auto& [name, count] : broken_before)
        printf(" %s %lld", name.c_str(), (long long)count);
    printf("\n");
    record_figure(std::string("dos_layer.break_before.") + c.name, total);
}

INSTANTIATE_TEST_SUITE_P(Lists, DosBreakBeforeEveryCall, testing::Range(size_t(0), cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(cases()[info.param].name);
                         });

// The clean-up of stale buckets removes only names that the layer makes,
// passes over one it cannot delete, and is not stopped by other names that
// DOS's VELT????.TMP also matches.
TEST(DosStaleBuckets, OnlyNamesOfTheBucketFormGo) {
    set_up(cases()[1]);
    for (const char* name : {"VELT.TMP", "VELT0001.TMP", "VELT00.TMP", "VELT0002.TMP",
                             "VELT0003.TMP", "VELTABCD.TMP", "VELTRIM.TMP", "VELT0004.TM"}) {
        fake_dos::current().files[std::string("SYSTEM\\") + name] = "x";
    }
    fake_dos::current().undeletable = "SYSTEM\\VELT0002.TMP";
    fake_dos::current().undeletable_attempt = 1;
    fake_dos::recover_station();
    EXPECT_EQ(fake_dos::system_files(),
              (std::vector<std::string>{"KORVALD.HBB", "VELT.TMP", "VELT00.TMP", "VELT0004.TM",
                                        "VELTABCD.TMP", "VELTRIM.TMP"}));
}

// Standard output a device: the banner and the prompt go out in raw mode
// (no break check), and the device's mode is as found once the key is read
// and when the run ends.  A file, or a device in raw mode already, is left
// alone.
enum class raw_part { banner_and_prompt, everything, nothing };

struct console_mode_case {
    const char* name;
    uint16_t information;
    const char* key;
    raw_part in_raw_mode;
};

class DosConsoleMode : public testing::TestWithParam<console_mode_case> {};

TEST_P(DosConsoleMode, BannerAndPromptInRawModeAndTheModeRestored) {
    const console_mode_case& m = GetParam();
    set_up(cases()[2]);
    fake_dos::current().input = "N";
    fake_dos::current().output_information = m.information;
    ASSERT_EQ(run(), 0);
    std::string banner_and_prompt = fake_dos::current().console;
    ASSERT_FALSE(banner_and_prompt.empty());

    set_up(cases()[2]);
    fake_dos::current().input = m.key;
    fake_dos::current().output_information = m.information;
    run();
    std::string expected = m.in_raw_mode == raw_part::banner_and_prompt ? banner_and_prompt
                           : m.in_raw_mode == raw_part::everything ? fake_dos::current().console
                                                                   : "";
    EXPECT_EQ(fake_dos::current().raw_console, expected);
    EXPECT_EQ(fake_dos::current().output_information, m.information);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, DosConsoleMode,
    testing::Values(
        console_mode_case{"console_refused", 0x80D3, "N", raw_part::banner_and_prompt},
        console_mode_case{"console_ctrl_c", 0x80D3, "\x03", raw_part::banner_and_prompt},
        console_mode_case{"console_whole_run", 0x80D3, "Y", raw_part::banner_and_prompt},
        console_mode_case{"nul_device", 0x8084, "Y", raw_part::banner_and_prompt},
        console_mode_case{"console_raw_already", 0x80F3, "Y", raw_part::everything},
        console_mode_case{"file", 0x0002, "Y", raw_part::nothing}),
    [](const testing::TestParamInfo<console_mode_case>& info) {
        return std::string(info.param.name);
    });

// The in-memory DOS's search matches as DOS does: names in capitals, and a
// ? for any character or for none at the end of name or extension.
struct search_case {
    const char* pattern;
    const char* file;
    const char* found;  // null: no match
};

TEST(FakeDosFindFirst, MatchesAsDosDoes) {
    const search_case table[] = {
        {"VELT????.TMP", "VELT0001.TMP", "VELT0001.TMP"},
        {"VELT????.TMP", "VELT.TMP", "VELT.TMP"},
        {"VELT????.TMP", "VELTRIM.TMP", "VELTRIM.TMP"},
        {"VELT????.TMP", "velt12.tmp", "VELT12.TMP"},
        {"velt????.tmp", "VELTABCD.TMP", "VELTABCD.TMP"},
        {"VELT????.TMP", "VELT0001.TM", nullptr},
        {"VELT????.TMP", "VELX0001.TMP", nullptr},
        {"VELT????.TMP", "VELT0001", nullptr},
        {"VELT????.TMP", "VELT00012.TMP", nullptr},
        {"KORVALD.HB?", "KORVALD.HB", "KORVALD.HB"},
        {"*.TMP", "A.TMP", "A.TMP"},
        {"*.*", "KORVALD", "KORVALD"},
    };
    for (const search_case& s : table) {
        fake_dos::reset();
        fake_dos::current().files[std::string("SYSTEM\\") + s.file] = "";
        char name[13] = "unchanged";
        bool found = dos::find_first_file((std::string("SYSTEM\\") + s.pattern).c_str(), name);
        EXPECT_EQ(found, s.found != nullptr) << s.pattern << " and " << s.file;
        if (found && s.found != nullptr)
            EXPECT_STREQ(name, s.found) << s.pattern << " and " << s.file;
    }
}

// 4Fh goes on where 4Eh stopped, also after the file found last is deleted.
TEST(FakeDosFindNext, GoesOnAfterADeletion) {
    fake_dos::reset();
    for (const char* name : {"SYSTEM\\A.TMP", "SYSTEM\\B.TXT", "SYSTEM\\C.TMP", "SYSTEM\\D.TMP"}) {
        fake_dos::current().files[name] = "";
    }
    char name[13];
    ASSERT_TRUE(dos::find_first_file("SYSTEM\\?.TMP", name));
    EXPECT_STREQ(name, "A.TMP");
    fake_dos::current().files.erase("SYSTEM\\A.TMP");
    ASSERT_TRUE(dos::find_next_file(name));
    EXPECT_STREQ(name, "C.TMP");
    ASSERT_TRUE(dos::find_next_file(name));
    EXPECT_STREQ(name, "D.TMP");
    EXPECT_FALSE(dos::find_next_file(name));
}

}  // namespace

namespace {

// What a run over the case's station does with ample far memory.
struct ample_run {
    int code;
    std::string console;
    std::string tree;
    int64_t calls;
};

ample_run run_with_ample_memory(const station_case& c) {
    far_memory_plan = 0;
    set_up(c);
    ample_run ample;
    ample.code = run();
    ample.console = fake_dos::current().console;
    ample.tree = fake_dos::current().files[tree_path];
    ample.calls = fake_dos::current().calls_made;
    return ample;
}

// However much of the tree far memory holds (nothing, less than the tree as
// found, the tree until the run outgrows it), a run prints and writes the
// same bytes as with ample memory; with ample memory the whole run makes
// far fewer DOS calls than with none.
TEST(DosFarMemory, EveryAmountGivesTheSameBytes) {
    const station_case& c = cases()[3];
    const ample_run ample = run_with_ample_memory(c);
    ASSERT_EQ(ample.code, 0);
    for (uint32_t bytes :
         {uint32_t(0), uint32_t(c.tree.size() / 2), uint32_t(c.tree.size() + 23)}) {
        set_up(c);
        fake_dos::current().far_bytes = bytes;
        EXPECT_EQ(run(), 0) << bytes << " bytes of far memory";
        EXPECT_EQ(fake_dos::current().console, ample.console) << bytes << " bytes of far memory";
        EXPECT_EQ(fake_dos::current().files[tree_path], ample.tree)
            << bytes << " bytes of far memory";
        if (bytes == 0) {
            EXPECT_LT(ample.calls * 2, fake_dos::current().calls_made)
                << "far memory saves the descent's calls";
        }
    }
}

// With an XMS driver the tree's memory goes on past far memory (none, a few
// bytes of an odd length, half the tree's): the run prints and writes the
// same bytes, with extended memory enough it makes no more DOS calls than
// with ample far memory, and the block is free again once the run ends.
// The fake driver refuses a move of an odd length, as a real one does.
TEST(DosFarMemory, ExtendedMemoryPastFarMemoryGivesTheSameBytes) {
    const station_case& c = cases()[3];
    const ample_run ample = run_with_ample_memory(c);
    ASSERT_EQ(ample.code, 0);
    struct amounts {
        uint32_t far_bytes;
        uint32_t free_kib;
        bool enough;
    };
    for (amounts a : {amounts{0, 1024, true}, amounts{101, 1024, true},
                      amounts{uint32_t(c.tree.size() / 2), 1024, true}, amounts{101, 1, false}}) {
        set_up(c);
        fake_dos::machine& m = fake_dos::current();
        m.far_bytes = a.far_bytes;
        m.xms_driver = true;
        m.xms_free_kib = a.free_kib;
        std::string with = std::to_string(a.far_bytes) + " bytes of far memory and " +
                           std::to_string(a.free_kib) + " KiB of extended memory";
        EXPECT_EQ(run(), 0) << with;
        EXPECT_EQ(m.console, ample.console) << with;
        EXPECT_EQ(m.files[tree_path], ample.tree) << with;
        if (a.enough) EXPECT_EQ(m.calls_made, ample.calls) << with;
        EXPECT_TRUE(m.xms_blocks.empty()) << with;
        EXPECT_EQ(m.xms_free_kib, a.free_kib) << with;
    }
}

// A block of gathered records whose bytes the disk loses once, though the
// write reports them written (DOSBox can): the store finds them missing
// before any link to them is written, writes them again record by record,
// and the run completes with the whole tree.
TEST(DosLostWrite, BlockLostOnceIsWrittenAgainAndTheRunCompletes) {
    const station_case& c = cases()[3];
    far_memory_plan = 0;
    set_up(c);
    ASSERT_EQ(run(), 0);
    int64_t writes = fake_dos::current().file_writes;
    int blocks = 0;
    for (int64_t n = 1; n <= writes; ++n) {
        set_up(c);
        fake_dos::current().lost_write = n;
        int code = run();
        const fake_dos::machine& m = fake_dos::current();
        // The blocks of new records: a tree write of more than one record
        // at its end (a write over bytes already on disk needs no room, and
        // a full disk does not lose it).
        if (m.lost_write_path != tree_path || m.lost_write_count <= 23 || !m.lost_write_appended)
            continue;
        ++blocks;
        EXPECT_EQ(code, 0) << "write " << n << ": " << failure_line(m.console);
        EXPECT_EQ(final_tree_fault(inspect_tree_bytes(fake_dos::current().files[tree_path]),
                                   c.before, list_model::entries(expected_for(c).lists[3])),
                  "")
            << "write " << n;
    }
    EXPECT_GT(blocks, 0) << "no block of new records was lost";
}

// A file's bytes that the disk loses once, though the write reports them
// written, where the run must find it before it relies on them: the journal
// at its end (the commit finds them missing) and a pass's new list (it does
// not replace the list).  The run says so, the list stays whole, and the
// next run completes.
struct lost_file_write {
    const char* name;
    const char* path;
    bool at_end_only;  // only writes at or past the file's end count
    const char* message;
};

const lost_file_write lost_file_writes[] = {
    {"journal_at_its_end", STATION_SYSTEM "\\" STATION_TREE_LOG, true,
     "Cannot write KORVALD.HCJ file."},
    {"new_list", STATION_SYSTEM "\\" STATION_NEW_LIST, false, "Cannot write KORVALD.HBB file."},
};

class DosLostFileWrite : public testing::TestWithParam<lost_file_write> {};

TEST_P(DosLostFileWrite, IsNeverReliedOn) {
    const lost_file_write& w = GetParam();
    const station_case& c = cases()[3];
    far_memory_plan = 0;
    set_up(c);
    ASSERT_EQ(run(), 0);
    int64_t writes = fake_dos::current().file_writes;
    int lost = 0;
    for (int64_t n = 1; n <= writes; ++n) {
        set_up(c);
        fake_dos::current().lost_write = n;
        int code = run();
        const fake_dos::machine& m = fake_dos::current();
        if (m.lost_write_path != w.path || (w.at_end_only && !m.lost_write_appended)) continue;
        ++lost;
        EXPECT_EQ(code, 1) << "write " << n;
        EXPECT_EQ(failure_line(m.console), w.message) << "write " << n;
        EXPECT_EQ(list_and_tree_fault(c), "") << "write " << n;
        EXPECT_EQ(rerun_fault(c, false), "") << "write " << n;
    }
    EXPECT_GT(lost, 0) << "no such write was lost";
}

INSTANTIATE_TEST_SUITE_P(Files, DosLostFileWrite, testing::ValuesIn(lost_file_writes),
                         [](const testing::TestParamInfo<lost_file_write>& info) {
                             return std::string(info.param.name);
                         });

// A failed write of the block of gathered records (the records first, with
// -1 links, then their links): the records go out again one at a time and
// the run completes, or the run reports it; the tree holds no link to a
// record that is not there, and the next run completes.  While the records
// go out, the tree's old bytes stay as they were.
TEST(DosFarMemory, FailedBlockWriteLeavesNoLinkToIt) {
    const station_case& c = cases()[3];
    far_memory_plan = 0;
    int64_t total = calls_in_clean_run(c);
    int records_failed = 0;
    int links_failed = 0;
    for (int64_t n = 1; n <= total; ++n) {
        int code = run_failing_call(c, n);
        bool tree_write = fake_dos::current().planned == function::write &&
                          fake_dos::current().planned_path == tree_path;
        if (tree_write && code == 0) {
            ++records_failed;
            EXPECT_EQ(final_tree_fault(inspect_tree_bytes(fake_dos::current().files[tree_path]),
                                       c.before, list_model::entries(expected_for(c).lists[3])),
                      "")
                << "write call " << n;
            continue;
        }
        // Writes of the tree itself (the log beside it is another file).
        if (fake_dos::current().planned != function::write ||
            fake_dos::current().planned_path != tree_path ||
            failure_line(fake_dos::current().console) != "Cannot write KORVALD.HCB file.") {
            continue;
        }
        EXPECT_EQ(code, 1);
        EXPECT_EQ(list_and_tree_fault(c), "") << "write call " << n;
        const std::string after = fake_dos::current().files[tree_path];
        bool in_the_records = after.compare(0, c.tree.size(), c.tree) == 0;
        ++(in_the_records ? records_failed : links_failed);
        // The records that reached the disk before their check link only to
        // records on disk: their links among themselves go out before any
        // old record's link to them, never a link to a record not there.
        for (size_t at = c.tree.size(); in_the_records && at + 23 <= after.size(); at += 23) {
            for (size_t field : {15u, 19u}) {
                int32_t link = int32_t(uint32_t(uint8_t(after[at + field])) |
                                       uint32_t(uint8_t(after[at + field + 1])) << 8 |
                                       uint32_t(uint8_t(after[at + field + 2])) << 16 |
                                       uint32_t(uint8_t(after[at + field + 3])) << 24);
                EXPECT_TRUE(link == -1 || (link >= 0 && size_t(link) + 23 <= after.size()))
                    << "write call " << n << ": a new record at " << at << " links to " << link;
            }
        }
        EXPECT_EQ(rerun_fault(c, false), "") << "write call " << n;
    }
    EXPECT_GT(records_failed, 0) << "no failure hit the records' block";
    EXPECT_GT(links_failed, 0) << "no failure hit the links";
    printf("[ figures  ] DOS layer, failed tree writes: %d in the records, %d in the links\n",
           records_failed, links_failed);
}

}  // namespace
