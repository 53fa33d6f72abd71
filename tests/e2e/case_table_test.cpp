// SPDX-License-Identifier: MIT
// Runs the built veltrim over every case of the shared table in cases/:
// one throw-away station per case, the key file as standard input, and the
// console bytes, exit code, list, tree and leftovers compared with the case.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "station.h"

#ifndef CASES_DIR
#error "CASES_DIR must name the case table"
#endif

namespace {

std::vector<std::string> case_names() {
    std::vector<std::string> names;
    for (const std::string& name : names_in(CASES_DIR))
        if (is_directory(std::string(CASES_DIR) + "/" + name)) names.push_back(name);
    return names;
}

struct table_case {
    explicit table_case(const std::string& name) : dir(std::string(CASES_DIR) + "/" + name) {}
    bool has(const char* file) const { return exists(dir + "/" + file); }
    std::string bytes(const char* file) const { return read_file(dir + "/" + file); }
    std::string dir;
};

void put_station_files(const table_case& c, const station& s) {
    if (c.has("list")) write_file(s.list_path(), c.bytes("list"));
    if (c.has("tree")) write_file(s.tree_path(), c.bytes("tree"));
    if (c.has("tree_dir")) ASSERT_EQ(0, mkdir(s.tree_path().c_str(), 0755));
    if (c.has("redo")) write_file(s.system + "/KORVALD.HCR", c.bytes("redo"));
}

// The file after the run: exact bytes, or absent.
void expect_file(const table_case& c, const char* expected_file, const std::string& path,
                 const char* what) {
    if (!c.has(expected_file)) {
        EXPECT_FALSE(exists(path) && !is_directory(path)) << what << " should not exist";
        return;
    }
    ASSERT_TRUE(exists(path)) << what << " is missing";
    std::string expected = c.bytes(expected_file);
    std::string actual = read_file(path);
    EXPECT_TRUE(expected == actual) << what << ": " << first_difference(expected, actual);
}

std::vector<std::string> expected_system(const table_case& c) {
    std::vector<std::string> names;
    if (c.has("list.after")) names.push_back("KORVALD.HBB");
    if (c.has("tree.after") || c.has("tree_dir")) names.push_back("KORVALD.HCB");
    if (c.has("redo")) names.push_back("KORVALD.HCR");
    return names;
}

class CaseTable : public ::testing::TestWithParam<std::string> {};

TEST_P(CaseTable, RunsAsTheCaseSays) {
    table_case c(GetParam());
    station s(!c.has("no_system"));
    put_station_files(c, s);

    run_options options;
    options.key = c.bytes("key");
    options.env = {"TMPDIR=" + s.tmp};
    run_result result = run_veltrim(s, options);

    ASSERT_FALSE(result.hung) << "veltrim did not end";
    ASSERT_TRUE(WIFEXITED(result.status)) << "ended by signal " << WTERMSIG(result.status);
    EXPECT_EQ(std::stoi(c.bytes("rc")), WEXITSTATUS(result.status));
    std::string expected_out = c.bytes("out");
    EXPECT_TRUE(expected_out == result.out)
        << "standard output: " << first_difference(expected_out, result.out);
    EXPECT_EQ("", shown(result.err)) << "standard error";

    expect_file(c, "list.after", s.list_path(), "KORVALD.HBB");
    expect_file(c, "tree.after", s.tree_path(), "KORVALD.HCB");
    if (c.has("redo")) expect_file(c, "redo", s.system + "/KORVALD.HCR", "KORVALD.HCR");
    if (c.has("tree_dir")) {
        EXPECT_TRUE(is_directory(s.tree_path()));
        EXPECT_TRUE(names_in(s.tree_path()).empty());
    }
    if (c.has("no_system")) {
        EXPECT_TRUE(names_in(s.root).empty()) << "SYSTEM must not be created";
    } else {
        EXPECT_EQ(expected_system(c), names_in(s.system)) << "what SYSTEM holds";
        EXPECT_EQ(std::vector<std::string>{"SYSTEM"}, names_in(s.root));
    }
    // Buckets are unnamed files, or, in the build with the portable
    // fallbacks, named ones unlinked at once: none is ever left in TMPDIR.
    // The DOS run of this table names its buckets in SYSTEM, and checks
    // there that none is left.
    EXPECT_TRUE(names_in(s.tmp).empty()) << "buckets left in TMPDIR";
}

INSTANTIATE_TEST_SUITE_P(Veltrim, CaseTable, ::testing::ValuesIn(case_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

}  // namespace
