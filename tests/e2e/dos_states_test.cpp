// SPDX-License-Identifier: MIT
// A station copied from DOS in the middle of a list replacement.  DOS
// replaces the list in steps (the new list KORVALD.HBN written; KORVALD.HBB
// renamed aside to KORVALD.HBO; .HBN renamed to .HBB; .HBO deleted), and
// the files present tell how far it got.  The run here finishes or undoes
// the replacement as the DOS program does, and converts the complete list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "list_and_tree.h"
#include "station.h"

namespace {

using namespace e2e;

const std::string old_list = list_of({"KILO @ OLD1", "TANGO @ OLD1"});
const std::string new_list = list_of({"ECHO @ NEW1", "GOLF @ NEW1", "KILO @ NEW1"});
const std::string cut_list = "ECHO @ NE";  // a new list whose writing stopped
const std::string directory = "<dir>";

struct dos_state {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    std::vector<std::string> converted_calls;                // none: the run fails
    std::vector<std::string> left;                           // names in SYSTEM after
};

void PrintTo(const dos_state& state, std::ostream* os) { *os << state.name; }

const std::vector<std::string> new_calls = {"ECHO", "GOLF", "KILO"};
const std::vector<std::string> old_calls = {"KILO", "TANGO"};
const std::vector<std::string> tree_only = {"KORVALD.HCB"};

const dos_state states[] = {
    // Stopped after the list was set aside: the new list is complete.
    {"aside_and_new", {{"KORVALD.HBO", old_list}, {"KORVALD.HBN", new_list}}, new_calls, tree_only},
    {"aside_and_new_small_letters",
     {{"korvald.hbo", old_list}, {"korvald.hbn", new_list}},
     new_calls,
     tree_only},
    // The new list gone too: the old one is put back.
    {"aside_only", {{"KORVALD.HBO", old_list}}, old_calls, tree_only},
    // Stopped after the new list was put in place.
    {"new_in_place_and_aside",
     {{"KORVALD.HBB", new_list}, {"KORVALD.HBO", old_list}},
     new_calls,
     tree_only},
    {"new_in_place_aside_and_cut",
     {{"KORVALD.HBB", new_list}, {"KORVALD.HBO", old_list}, {"KORVALD.HBN", cut_list}},
     new_calls,
     tree_only},
    // Stopped while the new list was being written.
    {"old_in_place_and_cut",
     {{"KORVALD.HBB", old_list}, {"KORVALD.HBN", cut_list}},
     old_calls,
     tree_only},
    // Nothing tells that the new list is complete: it is kept, not used.
    {"new_only", {{"KORVALD.HBN", new_list}}, {}, {"KORVALD.HBN"}},
    // Only files are recovered.
    {"aside_is_a_directory",
     {{"KORVALD.HBO", directory}, {"KORVALD.HBN", new_list}},
     {},
     {"KORVALD.HBN", "KORVALD.HBO"}},
};

class DosState : public testing::TestWithParam<dos_state> {};

TEST_P(DosState, IsRecoveredAsOnDos) {
    const dos_state& state = GetParam();
    station s;
    for (const auto& file : state.files) {
        std::string path = s.system + "/" + file.first;
        if (file.second == directory) {
            ASSERT_EQ(0, mkdir(path.c_str(), 0755));
        } else {
            write_file(path, file.second);
        }
    }
    run_result result = run(s);

    EXPECT_EQ(state.left, names_in(s.system));
    if (state.converted_calls.empty()) {
        EXPECT_TRUE(result.exited_with(1)) << "status " << result.status;
        EXPECT_NE(std::string::npos, result.out.find("Unable to open KORVALD.HBB file.\r\n"));
        EXPECT_EQ(new_list, read_file(s.system + "/KORVALD.HBN"));
        return;
    }
    EXPECT_TRUE(result.exited_with(0)) << "status " << result.status << "\n" << shown(result.out);
    tree_walk walk = walk_tree(read_file(s.tree_path()));
    EXPECT_TRUE(walk.sound);
    EXPECT_EQ(state.converted_calls, walk.calls);
}

INSTANTIATE_TEST_SUITE_P(States, DosState, testing::ValuesIn(states),
                         [](const testing::TestParamInfo<dos_state>& info) {
                             return std::string(info.param.name);
                         });

// Left-overs beside a list in place go even when the run then fails before
// it writes a new list of its own (here: no bucket can be made).
TEST(DosLeftOvers, GoWhenTheRunFailsEarly) {
    station s;
    write_file(s.list_path(), old_list);
    write_file(s.system + "/KORVALD.HBN", cut_list);
    write_file(s.system + "/KORVALD.HBO", new_list);
    run_result result = run(s, "", {}, {"TMPDIR=" + s.base + "/no_such_directory"});
    EXPECT_TRUE(result.exited_with(1)) << "status " << result.status;
    EXPECT_NE(std::string::npos, result.out.find("Unable to open temporary file.\r\n"))
        << shown(result.out);
    EXPECT_EQ(std::vector<std::string>{"KORVALD.HBB"}, names_in(s.system));
    EXPECT_EQ(old_list, read_file(s.list_path()));
}

}  // namespace
