// SPDX-License-Identifier: MIT
// Power cuts of whole runs of the converter with its DOS layer, over the
// in-memory DOS: the power goes before every INT 21h file function and once
// after the run, and the disk keeps what DOS had written out by then (a
// file's bytes and length by the close or commit that writes them; renames
// and deletions at once), either without the directory entries of files
// never written out, or with them.  Once the next run has recovered, the
// station must hold a complete list (as found, or one pass's result, with
// the tree untouched before the last), or no list and a tree that holds
// every entry.
#include <gtest/gtest.h>

#include <stdio.h>

#include <limits>

#include <string>
#include <vector>

#include "console.h"
#include "dos_restart.h"
#include "fake_dos.h"
#include "figures_file.h"
#include "layer.h"
#include "platform.h"
#include "power_cut_check.h"
#include "station_cases.h"
#include "tree_recovery.h"
#include "veltrim.h"

namespace {

struct process_end {
    int code;
};

}  // namespace

// The end of the process, as the DOS layer's own does it, less the return
// to DOS.
void platform::exit_process(int code) {
    flush_console();
    open_files::close_all();
    dos_layer::release_tree_memory();
    throw process_end{code};
}

namespace {

using fake_dos::cut_kind;

const std::string list_path = "SYSTEM\\KORVALD.HBB";
const std::string tree_path = "SYSTEM\\KORVALD.HCB";

const cut_kind cuts[] = {cut_kind::synced_only, cut_kind::directory_kept};
constexpr int cut_count = 2;

const std::vector<station_case>& cases() { return power_cut_stations(); }

void set_up(const station_case& c) {
    fake_dos::restart_machine();
    fake_dos::reset();
    fake_dos::current().input = "Y";
    fake_dos::current().files[list_path] = c.list;
    if (c.has_tree) fake_dos::current().files[tree_path] = c.tree;
    fake_dos::settle_disk();
}

int run() {
    try {
        platform::exit_process(veltrim_run());
    } catch (const process_end& end) {
        return end.code;
    }
}

// The station after a cut, once the next run's recovery has put the list in
// its place: a complete list, or none and every entry in the tree.
std::string recovered_fault(const station_case& c, const std::map<std::string, std::string>& disk) {
    fake_dos::current().files = disk;
    fake_dos::settle_disk();
    fake_dos::restart_machine();
    fake_dos::recover_station();
    for (const std::string& name : fake_dos::system_files()) {
        if (name != "KORVALD.HBB" && name != "KORVALD.HCB")
            return "after recovery SYSTEM holds " + name;
    }
    // The layer writes the records it gathered before their links: a cut
    // between the two leaves them all unlinked.
    return power_cut_fault(c, fake_dos::current().files, list_path, tree_path,
                           std::numeric_limits<uint64_t>::max());
}

class DosPowerCutBeforeEveryCall : public testing::TestWithParam<size_t> {};

TEST_P(DosPowerCutBeforeEveryCall, LeavesACompleteListOrTheWholeTree) {
    const station_case& c = cases()[GetParam()];
    set_up(c);
    ASSERT_EQ(run(), 0);
    int64_t total = fake_dos::current().calls_made;
    int64_t points = 0;
    std::map<std::string, int64_t> cut_before;
    for (int64_t n = 1; n <= total + 1; ++n) {
        set_up(c);
        fake_dos::current().fail_call = n;  // total + 1 is never reached: the cut follows the run
        fake_dos::current().stop = true;
        bool stopped = fake_dos::stops_during(run);
        ASSERT_EQ(stopped, n <= total) << "cut " << n;
        std::string at =
            stopped ? fake_dos::function_name(fake_dos::current().planned) : "the run's end";
        std::map<std::string, std::string> disks[cut_count];
        for (int k = 0; k < cut_count; ++k) disks[k] = fake_dos::after_power_cut(cuts[k]);
        std::string fault;
        for (int k = 0; k < cut_count && fault.empty(); ++k) {
            fault = recovered_fault(c, disks[k]);
            if (!fault.empty()) fault = std::string(cut_name(cuts[k])) + " cut: " + fault;
        }
        if (!fault.empty()) {
            ADD_FAILURE() << "power cut before call " << n << " of " << total << " (" << at << "), "
                          << fault;
            break;
        }
        ++points;
        ++cut_before[at];
    }
    printf("[ figures  ] DOS power cut %s: %lld cut points, each cut both ways;", c.name,
           (long long)points);
    for (const auto& [name, count] : cut_before) printf(" %s %lld", name.c_str(), (long long)count);
    printf("\n");
    record_figure(std::string("dos_power_cut.points.") + c.name, points);
}

INSTANTIATE_TEST_SUITE_P(Stations, DosPowerCutBeforeEveryCall,
                         testing::Range(size_t(0), cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(cases()[info.param].name);
                         });

}  // namespace
