// SPDX-License-Identifier: MIT
// A real full disk: veltrim runs in a station directory (with its TMPDIR) on
// a small tmpfs, at every size in page steps from the smallest that holds
// the station to the first at which the run completes.  Each run must end
// with exit code 1 and the matching message, a complete list and a sound
// tree, and nothing left behind, or complete; a new run on a larger disk
// must then complete the conversion.  Mounting needs root (CI runs as root);
// elsewhere the tests skip.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "console_text.h"
#include "figures_file.h"
#include "list_model.h"
#include "small_disk.h"
#include "station.h"
#include "station_cases.h"
#include "tree_inspect.h"

namespace {

constexpr long page = 4096;
constexpr long large_disk = 64L * 1024 * 1024;

// A list of comment lines, LF alone at their ends, whose lengths were chosen
// (by the seed) so that the buckets of pass 3 need more pages than those of
// passes 1 and 2: a disk of the right size runs out in pass 3 alone.  The
// CR that pass 1 adds to every line makes passes 2 and 3 need more than pass
// 1 for the same lines.
std::string pass_three_list() {
    const int lengths[] = {0, 0, 0, 1, 2, 40, 96};
    uint32_t state = 39;
    std::string list;
    for (int i = 0; i < 2000; ++i) {
        state = state * 1103515245u + 12345u;
        list += "#" + std::string(size_t(lengths[(state >> 8) % 7]), 'x') + "\n";
    }
    return list;
}

// Short new callsigns: their records take far more room than their lines,
// so a disk that holds every pass runs out in the conversion.
station_case many_new_callsigns() {
    station_case c{"many_new_callsigns", ""};
    for (uint32_t i = 0; i < 5000; ++i)
        c.list += callsign_of(i) + "@H" + std::to_string(i % 9) + "\r\n";
    c.has_tree = true;
    tree_builder tree;
    for (uint32_t i = 0; i < 200; i += 3) tree.add(callsign_of(i * 11), "OLD");
    c.tree = tree.bytes;
    c.before = tree.records;
    return c;
}

struct disk_case {
    station_case station;
    std::set<std::string> phases_to_hit;
};

const std::vector<disk_case>& cases() {
    static const std::vector<disk_case> all = {
        {station_case{"pass_three_list", pass_three_list()}, {"pass 1", "pass 3"}},
        {many_new_callsigns(), {"pass 1", "conversion"}},
    };
    return all;
}

const std::set<std::string> full_disk_messages = {
    "Cannot write temporary file.",   "Cannot write KORVALD.HBB file.",
    "Cannot write KORVALD.HCB file.", "Unable to open temporary file.",
    "Cannot open KORVALD.HBB file.",  "Cannot write KORVALD.HCJ file."};

bool fits(const station& station, const station_case& c) {
    try {
        station.put_list(c.list);
        if (c.has_tree) station.put_tree(c.tree);
    } catch (const std::runtime_error&) {
        return false;  // the disk is too small for the station itself
    }
    return file_bytes(station.list_path()) == c.list &&
           (!c.has_tree || file_bytes(station.tree_path()) == c.tree);
}

std::string failed_run_fault(const station& station, const station_case& c, const run_result& run) {
    std::vector<std::string> lists = list_model::pass_results(c.list);
    if (!run.exited || run.code != 1) return "not exit code 1";
    if (run.out.find("Done, ") != std::string::npos) return "the summary was printed";
    if (full_disk_messages.count(failure_line(run.out)) == 0) return "unexpected message";
    std::vector<std::string> left = names_in(station.system);
    std::vector<std::string> allowed = {"KORVALD.HBB"};
    if (exists(station.tree_path())) allowed.push_back("KORVALD.HCB");
    // A conversion that ran out of room may leave the tree's journal, whose
    // marker lets the next run take back the records it appended.
    std::vector<std::string> with_journal = allowed;
    with_journal.push_back("KORVALD.HCJ");
    bool converting = run.out.find("CONVERTING THE FILE") != std::string::npos;
    if (left != allowed && !(converting && left == with_journal))
        return "SYSTEM holds other files than the list, the tree and a journal";
    if (!names_in(station.tmp).empty()) return "a bucket is left behind";
    std::string list = file_bytes(station.list_path());
    bool complete = false;
    for (const std::string& l : lists) complete = complete || l == list;
    if (!complete) return "the list is not complete";
    if (!exists(station.tree_path())) return c.has_tree ? "the tree is gone" : "";
    tree_bounds bounds{c.before, list_model::all_bbs(list_model::entries(lists[3]))};
    return stopped_tree_fault(inspect_tree_file(station.tree_path()), bounds, store_unlinked_tail);
}

std::string completed_run_fault(const station& station, const std::string& merged_from,
                                const station_case& c) {
    if (names_in(station.system) != std::vector<std::string>{"KORVALD.HCB"})
        return "SYSTEM holds more than the tree";
    if (!names_in(station.tmp).empty()) return "a bucket is left behind";
    return final_tree_fault(inspect_tree_file(station.tree_path()), c.before,
                            list_model::entries(list_model::pass_results(merged_from)[3]));
}

class RealFullDisk : public testing::TestWithParam<size_t> {};

TEST_P(RealFullDisk, EveryPageSizeUpToEnough) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    small_disk disk;
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const disk_case& dc = cases()[GetParam()];
    const station_case& c = dc.station;
    std::map<std::string, std::vector<long>> ran_out;  // phase: disk sizes
    std::set<std::string> messages;
    long sizes_tried = 0;
    bool completed = false;
    for (long size = page; size <= large_disk && !completed; size += page) {
        ASSERT_TRUE(disk.resize(size));
        station station(true, disk.dir());
        if (!fits(station, c)) continue;
        ++sizes_tried;
        run_result run = run_veltrim(station);
        ASSERT_TRUE(run.err.empty());
        std::string fault;
        if (run.exited && run.code == 0) {
            completed = true;
            fault = completed_run_fault(station, c.list, c);
        } else {
            ran_out[phase_of(run.out)].push_back(size / 1024);
            messages.insert(failure_line(run.out));
            fault = failed_run_fault(station, c, run);
            if (fault.empty()) {
                std::string left = file_bytes(station.list_path());
                ASSERT_TRUE(disk.resize(large_disk));
                run_result again = run_veltrim(station);
                fault = again.exited && again.code == 0 ? completed_run_fault(station, left, c)
                                                        : "a new run on a larger disk failed";
            }
        }
        ASSERT_EQ(fault, "") << "disk of " << size / 1024 << " KiB, " << phase_of(run.out) << ": "
                             << failure_line(run.out);
    }
    EXPECT_TRUE(completed);
    printf("[ figures  ] real full disk %s: %ld sizes tried;", c.name, sizes_tried);
    for (const auto& [phase, sizes] : ran_out) {
        printf(" ran out in %s at %ld-%ld KiB (%zu sizes);", phase.c_str(), sizes.front(),
               sizes.back(), sizes.size());
    }
    printf(" messages:");
    for (const std::string& m : messages) printf(" \"%s\"", m.c_str());
    printf("\n");
    record_figure("real_disk." + figure_variant() + ".sizes." + c.name, sizes_tried);
    for (const std::string& phase : dc.phases_to_hit) {
        EXPECT_EQ(ran_out.count(phase), 1u) << "no disk size ran out in " << phase;
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, RealFullDisk, testing::Range(size_t(0), cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(cases()[info.param].station.name);
                         });

// A conversion stopped by a full disk, then run again and again on a disk
// 8 KiB larger each time, as an operator freeing a little room would: each
// run completes or stops with the list kept and a sound tree, a run takes
// back the records a stopped one appended (the tree holds no orphans and
// never more than a whole conversion), and the station completes by the
// size at which a fresh one completes, plus the tree's own room (the passes
// of a resumed run run beside the records merged so far).
TEST(RealFullDiskMoreRoom, EachRunTakesBackTheStoppedRunsRecords) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    small_disk disk;
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    constexpr long step = 8 * 1024;
    const station_case c = many_new_callsigns();
    std::vector<list_model::entry> merged =
        list_model::entries(list_model::pass_results(c.list)[3]);
    std::set<std::string> calls;
    for (const auto& [call, bbs] : list_model::last_bbs(merged)) calls.insert(call);
    for (const auto& [call, entry] : c.before) calls.insert(call);
    const uint64_t whole_tree = uint64_t(calls.size()) * 23;
    long first_stop = 0, fresh_completes = 0;
    for (long size = step; size <= large_disk && fresh_completes == 0; size += step) {
        ASSERT_TRUE(disk.resize(size));
        station fresh(true, disk.dir());
        if (!fits(fresh, c)) continue;
        run_result run = run_veltrim(fresh);
        if (run.exited && run.code == 0) fresh_completes = size;
        if (first_stop == 0 && phase_of(run.out) == "conversion" && run.code != 0)
            first_stop = size;
    }
    ASSERT_NE(first_stop, 0) << "no fresh run stopped in the conversion";
    ASSERT_NE(fresh_completes, 0);
    ASSERT_TRUE(disk.resize(first_stop));
    station station(true, disk.dir());
    ASSERT_TRUE(fits(station, c));
    run_result run = run_veltrim(station);
    ASSERT_EQ(phase_of(run.out), "conversion");
    ASSERT_EQ(failed_run_fault(station, c, run), "");
    int stopped = 1;
    for (long size = first_stop + step;; size += step) {
        // A resumed run's passes run beside the records already merged.
        ASSERT_LE(size, fresh_completes + long(whole_tree) + step)
            << stopped << " runs stopped, and a fresh station completes at "
            << fresh_completes / 1024 << " KiB";
        ASSERT_TRUE(disk.resize(size));
        station_case found = c;  // the list this run finds: a pass's result
        found.list = file_bytes(station.list_path());
        run = run_veltrim(station);
        ASSERT_TRUE(run.exited);
        if (run.code == 0) break;
        ++stopped;
        ASSERT_EQ(failed_run_fault(station, found, run), "") << "disk of " << size / 1024 << " KiB";
        ASSERT_LE(file_bytes(station.tree_path()).size(), c.tree.size() + whole_tree)
            << "the tree grows by orphans, disk of " << size / 1024 << " KiB";
    }
    ASSERT_EQ(completed_run_fault(station, c.list, c), "");
    tree_view tree = inspect_tree_file(station.tree_path());
    EXPECT_EQ(tree.findings.unreachable_records, 0u);
    EXPECT_EQ(file_bytes(station.tree_path()).size(), whole_tree);
    printf(
        "[ figures  ] real full disk, more room each run: first stop at %ld KiB, %d runs "
        "stopped, a fresh station completes at %ld KiB\n",
        first_stop / 1024, stopped, fresh_completes / 1024);
}

}  // namespace
