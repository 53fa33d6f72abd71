// SPDX-License-Identifier: MIT
// The recovery of a stopped replacement of the list, against the in-memory
// station: each state a stop can leave (and the left-overs beside a list in
// place) put right, a failed or stopped recovery put right by the next one,
// and stale left-overs gone even when the run then fails.
#include <gtest/gtest.h>
#include <strings.h>

#include <map>
#include <string>
#include <vector>

#include "files/list_recovery.h"
#include "memory_platform.h"
#include "station_names.h"

namespace {

using memory_platform::call;
using memory_platform::current;
using files_by_name = std::map<std::string, std::string>;

const std::string old_text = "KILO @ HUB1\r\nECHO @ HUB2\r\n";
const std::string new_text = "ECHO @ HUB2\r\nKILO @ HUB1\r\n";
const std::string cut_text = "ECHO @ HU";

namespace names = station_names;

struct state_case {
    const char* name;
    files_by_name before;
    files_by_name after;
    // Whether the old list set aside may come back instead of the new one,
    // when a failure keeps the new one from its place.
    bool old_may_return = false;
};

const std::vector<state_case>& states() {
    static const std::vector<state_case> all = {
        {"list_alone", {{names::list, old_text}}, {{names::list, old_text}}},
        {"stale_new_list",
         {{names::list, old_text}, {names::new_list, cut_text}},
         {{names::list, old_text}}},
        {"stale_old_list",
         {{names::list, new_text}, {names::old_list, old_text}},
         {{names::list, new_text}}},
        {"both_stale",
         {{names::list, new_text}, {names::old_list, old_text}, {names::new_list, cut_text}},
         {{names::list, new_text}}},
        {"aside_and_new",
         {{names::old_list, old_text}, {names::new_list, new_text}},
         {{names::list, new_text}},
         true},
        {"aside_only", {{names::old_list, old_text}}, {{names::list, old_text}}},
        {"small_letters",
         {{"korvald.hbo", old_text}, {"korvald.hbn", new_text}},
         {{names::list, new_text}},
         true},
        // No list set aside: a new list alone never got in, and is not one.
        {"new_list_alone", {{names::new_list, cut_text}}, {{names::new_list, cut_text}}},
        {"nothing", {}, {}},
    };
    return all;
}

void PrintTo(const state_case& c, std::ostream* out) { *out << c.name; }

void put_station(const files_by_name& files) {
    memory_platform::reset();
    for (const auto& [name, bytes] : files) current().files[name].bytes = bytes;
    memory_platform::settle_disk();
}

files_by_name station_files() {
    files_by_name files;
    for (const auto& [name, f] : current().files) files[name] = f.bytes;
    return files;
}

// Recovers the station as the process would, which a planned crash stops;
// true when the run may go on.
bool recover() {
    try {
        return recover_list();
    } catch (const memory_platform::process_crash&) {
        return false;
    }
}

// Whether the station holds the name, in any letter case.
bool has(const char* name) {
    for (const auto& entry : current().files) {
        if (strcasecmp(entry.first.c_str(), name) == 0) return true;
    }
    return false;
}

class ListRecovery : public testing::TestWithParam<state_case> {};

TEST_P(ListRecovery, PutsTheCompleteListInPlace) {
    put_station(GetParam().before);
    EXPECT_TRUE(recover_list());
    EXPECT_EQ(station_files(), GetParam().after);
}

// A recovery in which one call fails or the process stops dead lets the
// run go on only with no old list beside the list in place (the run would
// convert and delete the list, and the old one would come back); the next
// recovery ends where a whole one does, or with the old list in place when
// the new one was not taken.
TEST_P(ListRecovery, FailedOrStoppedRecoveryIsFinishedByTheNext) {
    const state_case& c = GetParam();
    const std::pair<call, const char*> kinds[] = {{call::find_station_file, "find_station_file"},
                                                  {call::rename_file, "rename_file"},
                                                  {call::delete_file, "delete_file"},
                                                  {call::flush_directory, "flush_directory"}};
    const files_by_name old_returned = {{names::list, old_text}};
    int tried = 0;
    for (const auto& [kind, kind_name] : kinds) {
        for (bool crash : {false, true}) {
            put_station(c.before);
            memory_platform::fail_nth(kind, 1 << 20);
            recover_list();
            int64_t calls = current().calls_made;
            for (int64_t n = 1; n <= calls; ++n) {
                put_station(c.before);
                memory_platform::fail_nth(kind, n, crash);
                std::string at = std::string(crash ? "stop at " : "failure of ") + kind_name +
                                 " call " + std::to_string(n) + " of " + std::to_string(calls);
                if (recover() && has(names::list)) EXPECT_FALSE(has(names::old_list)) << at;
                current().faults = memory_platform::fault_plan();
                recover_list();
                files_by_name after = station_files();
                EXPECT_TRUE(after == c.after || (c.old_may_return && after == old_returned))
                    << at << " left " << after.size() << " files";
                ++tried;
            }
        }
    }
    EXPECT_GT(tried, 0);
}

INSTANTIATE_TEST_SUITE_P(States, ListRecovery, testing::ValuesIn(states()),
                         [](const testing::TestParamInfo<state_case>& info) {
                             return std::string(info.param.name);
                         });

struct early_failure {
    const char* name;
    call kind;
    int64_t nth;
    bool read_only_list;
};

void PrintTo(const early_failure& c, std::ostream* out) { *out << c.name; }

class StaleFiles : public testing::TestWithParam<early_failure> {};

// The run recovers the list before its passes: a new list and an old one
// left by a stopped run are gone even when the run fails before it makes
// a new list of its own.
TEST_P(StaleFiles, GoEvenWhenTheRunFailsEarly) {
    put_station(
        {{names::list, old_text}, {names::new_list, cut_text}, {names::old_list, old_text}});
    current().files[names::list].read_only = GetParam().read_only_list;
    current().keys.assign({'Y'});
    if (GetParam().nth != 0) memory_platform::fail_nth(GetParam().kind, GetParam().nth);
    EXPECT_EQ(memory_platform::run_veltrim(), 1);
    EXPECT_EQ(station_files(), (files_by_name{{names::list, old_text}}));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, StaleFiles,
    testing::Values(early_failure{"first_bucket", call::create_temp, 1, false},
                    early_failure{"list_unreadable", call::open_list, 1, false},
                    early_failure{"list_read_only", call::open_list, 0, true}),
    [](const testing::TestParamInfo<early_failure>& info) { return std::string(info.param.name); });

}  // namespace
