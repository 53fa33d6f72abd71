// SPDX-License-Identifier: MIT
// Runs where the Windows layer differs from the others, of veltrim.exe under
// Wine: letter case left to the file system, the read-only attribute, a
// leftover new list, and buckets that go with their handles.  The host's
// veltrim, run on a copy of the same station, gives the expected bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "station.h"

#ifndef HOST_VELTRIM_PATH
#error "HOST_VELTRIM_PATH must name the host's veltrim"
#endif

namespace {

const char list[] = "N0CALL @ W1BBS\r\nK1ABC @ K2XYZ\r\nG4DEF @ GB7ABC\r\n";

// The tree and console of the host's veltrim over the same list.
run_result host_run(std::string* tree) {
    station s;
    s.put_list(list);
    run_options options;
    options.program = HOST_VELTRIM_PATH;
    run_result result = run_veltrim(s, options);
    *tree = file_bytes(s.tree_path());
    return result;
}

TEST(WindowsStation, LowerCaseNamesAreTheStationsFiles) {
    std::string expected_tree;
    run_result expected = host_run(&expected_tree);
    station s(false);
    ASSERT_EQ(0, mkdir((s.root + "/system").c_str(), 0755));
    write_file(s.root + "/system/korvald.hbb", list);

    run_result result = run_veltrim(s);
    ASSERT_TRUE(result.exited_with(0)) << shown(result.out) << shown(result.err);
    EXPECT_EQ(expected.out, result.out);
    // The list, rewritten under its own name and then deleted, leaves no
    // second list in another case.
    EXPECT_EQ((std::vector<std::string>{"KORVALD.HCB"}), names_in(s.root + "/system"));
    EXPECT_TRUE(expected_tree == read_file(s.root + "/system/KORVALD.HCB"));
    EXPECT_EQ((std::vector<std::string>{"system"}), names_in(s.root));
}

// Wine shows a file without write permission as read-only, which root's
// permission to write it anyway does not change.
TEST(WindowsStation, ReadOnlyListIsLeftAlone) {
    station s;
    write_file(s.list_path(), list, 0444);
    run_result result = run_veltrim(s);
    EXPECT_FALSE(result.exited_with(0));
    EXPECT_NE(std::string::npos, result.out.find("Cannot open KORVALD.HBB file."))
        << shown(result.out);
    EXPECT_EQ(list, read_file(s.list_path()));
    EXPECT_EQ(0444u, file_mode(s.list_path()) & 07777);
    EXPECT_FALSE(exists(s.new_list_path()));
}

TEST(WindowsStation, LeftoverNewListIsRemovedAndTheListConverted) {
    std::string expected_tree;
    run_result expected = host_run(&expected_tree);
    station s;
    s.put_list(list);
    write_file(s.new_list_path(), "HALF @ WRITTEN\r\nLI");
    run_result result = run_veltrim(s);
    ASSERT_TRUE(result.exited_with(0)) << shown(result.out);
    EXPECT_EQ(expected.out, result.out);
    EXPECT_FALSE(exists(s.new_list_path()));
    EXPECT_TRUE(expected_tree == read_file(s.tree_path()));
}

// While veltrim.exe writes the tree, hcbtool.exe takes its turn: its
// reading commands and a rebuild are refused, without a verdict, and run
// once the run has ended.
TEST(WindowsStation, HcbtoolWaitsWhileARunWritesTheTree) {
    station s;
    std::string lines;
    for (int i = 0; i < 30000; ++i) lines += "C" + std::to_string(i) + " @ HUB1\r\n";
    s.put_list(lines);
    station elsewhere;
    auto hcbtool = [&](const std::vector<std::string>& args) {
        run_options options;
        options.program = WINE_HCBTOOL_PATH;
        options.args = args;
        return run_veltrim(elsewhere, options);
    };
    run_result check, rebuild;
    run_options options;
    options.pause_at = "\r  Line: 2\r";
    options.at_pause = [&]() {
        check = hcbtool({"check", s.tree_path()});
        rebuild = hcbtool({"rebuild", s.tree_path()});
    };
    ASSERT_TRUE(run_veltrim(s, options).exited_with(0));
    const std::string in_use =
        "hcbtool: " + s.tree_path() + " is in use (a veltrim run or a rebuild holds it): ";
    EXPECT_TRUE(check.exited_with(7)) << check.out << check.err;
    EXPECT_EQ(check.out, "");
    EXPECT_EQ(check.err, in_use + "try again when it ends\n");
    EXPECT_TRUE(rebuild.exited_with(7)) << rebuild.out << rebuild.err;
    EXPECT_EQ(rebuild.err, in_use + "not rebuilt\n");
    EXPECT_TRUE(hcbtool({"check", s.tree_path()}).exited_with(0));
    EXPECT_TRUE(hcbtool({"rebuild", s.tree_path()}).exited_with(0));
    EXPECT_EQ(std::vector<std::string>{"KORVALD.HCB"}, names_in(s.system));
}

}  // namespace
