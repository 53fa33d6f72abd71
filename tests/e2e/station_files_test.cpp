// SPDX-License-Identifier: MIT
// Host-only end-to-end tests around the station's files: names in any
// letter case, the list's file mode, read-only files (run as an unprivileged
// user, since root ignores them), and counts past 16 bits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "list_and_tree.h"
#include "station.h"

namespace {

using namespace e2e;

const std::string heading =
    "VELTRIM v1.00, by ARNSEM\r\nConvert old HBB to the new HCB format.\r\n\r\n"
    "Do you want to continue?\r\nPress a Y to continue, any other key to exit.\r\n";

std::string expected(const std::string& name, const char* file) {
    return read_file(std::string(CASES_DIR) + "/" + name + "/" + file);
}

// A run as another user: prefix is the command that makes it one.
run_result run_as(const station& s, std::vector<std::string> prefix) {
    run_options options;
    options.prefix = prefix;
    return run_veltrim(s, options);
}

// ---- Names found in any letter case ---------------------------------------------

TEST(LetterCase, LowerCaseListIsRewrittenUnderItsOwnName) {
    station s(false);
    std::string system = s.root + "/system";
    ASSERT_EQ(0, mkdir(system.c_str(), 0755));
    // A tree damaged at its root stops the run after the passes.
    write_file(system + "/korvald.hbb", expected("order_30_stopped", "list"));
    write_file(system + "/KORVALD.HCB", expected("order_30_stopped", "tree"));

    run_result result = run(s);

    EXPECT_TRUE(result.exited_with(1));
    EXPECT_EQ(shown(expected("order_30_stopped", "out")), shown(result.out));
    EXPECT_EQ(expected("order_30_stopped", "list.after"), read_file(system + "/korvald.hbb"));
    EXPECT_EQ((std::vector<std::string>{"KORVALD.HCB", "korvald.hbb"}), names_in(system));
    EXPECT_EQ(std::vector<std::string>{"system"}, names_in(s.root));
}

TEST(LetterCase, NewTreeIsCreatedWithCapitalName) {
    station s(false);
    std::string system = s.root + "/system";
    ASSERT_EQ(0, mkdir(system.c_str(), 0755));
    write_file(system + "/korvald.hbb", expected("sample_list", "list"));

    run_result result = run(s);

    EXPECT_TRUE(result.exited_with(0));
    EXPECT_EQ(shown(expected("sample_list", "out")), shown(result.out));
    ASSERT_EQ(std::vector<std::string>{"KORVALD.HCB"}, names_in(system));
    EXPECT_EQ(expected("sample_list", "tree.after"), read_file(system + "/KORVALD.HCB"));
}

TEST(LetterCase, MixedCaseTreeIsMergedUnderItsOwnName) {
    station s(false);
    std::string system = s.root + "/System";
    ASSERT_EQ(0, mkdir(system.c_str(), 0755));
    write_file(system + "/Korvald.Hbb", expected("tree_merge_new_keys", "list"));
    write_file(system + "/korvald.HCB", expected("tree_merge_new_keys", "tree"));

    run_result result = run(s);

    EXPECT_TRUE(result.exited_with(0));
    EXPECT_EQ(shown(expected("tree_merge_new_keys", "out")), shown(result.out));
    ASSERT_EQ(std::vector<std::string>{"korvald.HCB"}, names_in(system));
    EXPECT_EQ(expected("tree_merge_new_keys", "tree.after"), read_file(system + "/korvald.HCB"));
}

// ---- The list keeps its file mode through the passes -------------------------------

class ListMode : public ::testing::TestWithParam<mode_t> {};

TEST_P(ListMode, IsKeptByTheRewrittenList) {
    station s;
    // A tree damaged at its root stops the run after the passes rewrote the list.
    write_file(s.list_path(), expected("order_13_stopped", "list"), GetParam());
    write_file(s.tree_path(), expected("order_13_stopped", "tree"));

    run_result result = run(s);

    EXPECT_TRUE(result.exited_with(1));
    EXPECT_EQ(expected("order_13_stopped", "list.after"), read_file(s.list_path()));
    EXPECT_EQ(GetParam(), file_mode(s.list_path()));
}

INSTANTIATE_TEST_SUITE_P(Modes, ListMode, ::testing::Values(0600, 0640, 0604, 0666, 0751),
                         [](const ::testing::TestParamInfo<mode_t>& info) {
                             char name[16];
                             snprintf(name, sizeof name, "mode_%04o", info.param);
                             return std::string(name);
                         });

// ---- Read-only files, as a user that read-only binds -------------------------------

const uid_t nobody = 65534;

// The command that runs veltrim as an unprivileged user; empty when this
// process is one already.  Gives the station to that user.
bool as_unprivileged(const station& s, std::vector<std::string>& prefix) {
    if (geteuid() != 0) return true;
    if (access("/usr/bin/setpriv", X_OK) != 0) return false;
    prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    std::vector<std::string> paths{s.base, s.root, s.system, s.tmp};
    for (const std::string& dir : {s.root, s.system})
        for (const std::string& name : names_in(dir)) paths.push_back(dir + "/" + name);
    for (const std::string& path : paths)
        if (chown(path.c_str(), nobody, nobody) != 0) return false;
    return true;
}

std::string pass_one_until_reassembly(int lines) {
    std::string out = heading +
                      "UNORDERING KORVALD.HBB....\r\n  Pass number 1\r\n"
                      "  Reading and splitting input file.....\r\n";
    for (int k = 1; k <= lines; ++k) out += "  Line " + std::to_string(k) + "\r";
    return out + "\r\n  Reassembing KORVALD.HBB file....\r\n";
}

TEST(ReadOnly, ListIsNotRewritten) {
    station s;
    std::string list = expected("order_13_tree_dir", "list");
    std::string tree = expected("sample_list", "tree.after");
    write_file(s.list_path(), list, 0444);
    write_file(s.tree_path(), tree);
    std::vector<std::string> prefix;
    if (!as_unprivileged(s, prefix)) GTEST_SKIP() << "cannot run as an unprivileged user";

    run_result result = run_as(s, prefix);

    EXPECT_TRUE(result.exited_with(1)) << "status " << result.status;
    EXPECT_EQ(shown(pass_one_until_reassembly(13) + "Cannot open KORVALD.HBB file.\r\n"),
              shown(result.out));
    EXPECT_EQ("", result.err);
    EXPECT_EQ(list, read_file(s.list_path()));
    EXPECT_EQ(0444u, file_mode(s.list_path()));
    EXPECT_EQ(tree, read_file(s.tree_path()));
    EXPECT_EQ((std::vector<std::string>{"KORVALD.HBB", "KORVALD.HCB"}), names_in(s.system));
    EXPECT_TRUE(names_in(s.tmp).empty());
}

TEST(ReadOnly, TreeIsNotOpened) {
    station s;
    std::string tree = expected("sample_list", "tree.after");
    write_file(s.list_path(), expected("order_13_tree_dir", "list"));
    write_file(s.tree_path(), tree, 0444);
    std::vector<std::string> prefix;
    if (!as_unprivileged(s, prefix)) GTEST_SKIP() << "cannot run as an unprivileged user";

    run_result result = run_as(s, prefix);

    EXPECT_TRUE(result.exited_with(1)) << "status " << result.status;
    EXPECT_EQ(shown(expected("order_13_tree_dir", "out")), shown(result.out));
    EXPECT_EQ("", result.err);
    EXPECT_EQ(expected("order_13_tree_dir", "list.after"), read_file(s.list_path()));
    EXPECT_EQ(tree, read_file(s.tree_path()));
    EXPECT_EQ(0444u, file_mode(s.tree_path()));
    EXPECT_EQ((std::vector<std::string>{"KORVALD.HBB", "KORVALD.HCB"}), names_in(s.system));
}

TEST(ReadOnly, SystemDirectoryKeepsTheList) {
    station s;
    std::string list = expected("order_13_tree_dir", "list");
    write_file(s.list_path(), list);
    std::vector<std::string> prefix;
    if (!as_unprivileged(s, prefix)) GTEST_SKIP() << "cannot run as an unprivileged user";
    ASSERT_EQ(0, chmod(s.system.c_str(), 0555));

    run_result result = run_as(s, prefix);

    EXPECT_TRUE(result.exited_with(1)) << "status " << result.status;
    EXPECT_EQ(shown(pass_one_until_reassembly(13) + "Cannot open KORVALD.HBB file.\r\n"),
              shown(result.out));
    EXPECT_EQ(list, read_file(s.list_path()));
    EXPECT_EQ(std::vector<std::string>{"KORVALD.HBB"}, names_in(s.system));
}

// A list that cannot be read is never taken for an empty one.
TEST(Unreadable, ListThatIsADirectoryStopsTheRun) {
    station s;
    ASSERT_EQ(0, mkdir(s.list_path().c_str(), 0755));

    run_result result = run(s);

    EXPECT_TRUE(result.exited_with(1)) << "status " << result.status;
    std::string start = heading + "UNORDERING KORVALD.HBB....\r\n  Pass number 1\r\n";
    const std::string read_failed = "Cannot read KORVALD.HBB file.\r\n";
    bool refused_at_open = result.out == start + "Unable to open KORVALD.HBB file.\r\n";
    bool failed_reading = result.out.rfind(start, 0) == 0 &&
                          result.out.size() >= start.size() + read_failed.size() &&
                          result.out.substr(result.out.size() - read_failed.size()) == read_failed;
    EXPECT_TRUE(refused_at_open || failed_reading) << shown(result.out);
    EXPECT_TRUE(is_directory(s.list_path()));
    EXPECT_EQ(std::vector<std::string>{"KORVALD.HBB"}, names_in(s.system));
    EXPECT_TRUE(names_in(s.tmp).empty());
}

// ---- Counts past 16 bits ------------------------------------------------------------

TEST(Counts, SeventyThousandNewRecordsAreCountedInFull) {
    const uint32_t count = 70000;
    station s;
    write_file(s.list_path(), list_of(numbered_entries(count)));

    run_result result = run(s);

    ASSERT_TRUE(result.exited_with(0)) << "status " << result.status;
    const std::string& out = result.out;
    std::string summary = "\r  Line: 70000\r\n\r\nDone, 70000 record written\r\n\r\n";
    ASSERT_GE(out.size(), summary.size());
    EXPECT_EQ(shown(summary), shown(out.substr(out.size() - summary.size())));
    EXPECT_NE(std::string::npos, out.find("  Line 65536\r  Line 65537\r"));
    EXPECT_NE(std::string::npos, out.find("  Line 70000\r\r\n  Reassembing"));
    EXPECT_NE(std::string::npos, out.find("\r  Line: 65536\r  Line: 65537\r"));
    EXPECT_FALSE(exists(s.list_path()));
    EXPECT_EQ("", numbered_tree_fault(read_file(s.tree_path()), count));
}

}  // namespace
