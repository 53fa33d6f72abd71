// SPDX-License-Identifier: MIT
// The built program, end to end: exit codes, standard output and standard
// error for a few files and command lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hcbtool_run.h"
#include "journal_bytes.h"

namespace {

std::string cyclic_example() {
    std::string bytes = sample_tree();
    set_right(bytes, 46, 0);
    return bytes;
}

std::string example_with_status() {
    std::string bytes = sample_tree();
    bytes[69] = 12;                             // GOLF
    set_field(bytes, 46, 8, "\0\0\0\0\0\0\0");  // TANGO, empty BBS
    return bytes;
}

struct binary_case {
    const char* name;
    std::string (*build)();
    std::vector<std::string> arguments;
    int exit_code;
    const char* out;      // the whole of standard output, or
    const char* out_has;  // a line it must contain
    bool err_empty;
};

void PrintTo(const binary_case& c, std::ostream* out) { *out << c.name; }

std::string empty_tree() { return std::string(); }

// The sample tree's records with four bytes of a record cut short behind
// the root, the others appended behind them: off the 23-byte steps.
std::string fragment_behind_the_root() {
    std::string bytes = record_bytes("KILO", "HUB1", 27, 50);
    append(bytes, std::string("\0XRA", 4));
    append(bytes, record_bytes("ECHO", "HUB3", -1, 73));
    append(bytes, record_bytes("TANGO", "HUB1"));
    append(bytes, record_bytes("GOLF", "HUB1"));
    return bytes;
}

std::string fragment_at_the_end() {
    std::string bytes = sample_tree();
    append(bytes, "xyz");
    return bytes;
}

const binary_case binary_cases[] = {
    {"list_sample_tree",
     sample_tree,
     {"list", "@"},
     0,
     "ECHO HUB3\nGOLF HUB1\nKILO HUB1\nTANGO HUB1\n",
     nullptr,
     true},
    {"list_marks_status_and_empty_bbs",
     example_with_status,
     {"list", "@"},
     0,
     "ECHO HUB3\nGOLF HUB1 status=12\nKILO HUB1\nTANGO -\n",
     nullptr,
     true},
    {"list_empty_tree", empty_tree, {"list", "@"}, 0, "", nullptr, true},
    {"list_of_damaged_tree_still_ends",
     cyclic_example,
     {"list", "@"},
     1,
     "ECHO HUB3\nGOLF HUB1\nKILO HUB1\nTANGO HUB1\n",
     nullptr,
     false},
    {"get_found", sample_tree, {"get", "@", "echo"}, 0, "HUB3\n", nullptr, true},
    {"get_not_found", sample_tree, {"get", "@", "ZULU"}, 1, "", nullptr, true},
    {"get_in_a_cycle", cyclic_example, {"get", "@", "ZULU"}, 1, "", nullptr, false},
    {"get_past_the_end",
     [] {
         std::string b = sample_tree();
         set_right(b, 46, 1000);
         return b;
     },
     {"get", "@", "ZULU"},
     1,
     "",
     nullptr,
     false},
    {"check_names_a_fragment_with_records_behind_it",
     fragment_behind_the_root,
     {"check", "@"},
     0,
     "records: 4 reachable, 0 unreachable\n"
     "fragment: 4 bytes at 23, reached by no link, with records behind it: they stand off the "
     "23-byte steps (not harmless; a rebuild puts them back)\nsound\n",
     nullptr,
     true},
    {"check_fragment_at_the_end_is_harmless",
     fragment_at_the_end,
     {"check", "@"},
     0,
     "records: 4 reachable, 0 unreachable\nfragment: 3 bytes at 92, reached by no link "
     "(harmless)\nsound\n",
     nullptr,
     true},
    {"check_sound",
     sample_tree,
     {"check", "@"},
     0,
     "records: 4 reachable, 0 unreachable\nsound\n",
     nullptr,
     true},
    {"check_cycle",
     cyclic_example,
     {"check", "@"},
     1,
     nullptr,
     "46: right link 0 leads back to the record at 0 above it (a cycle)\n",
     true},
    {"check_counts_problems",
     cyclic_example,
     {"check", "@"},
     1,
     nullptr,
     "damaged: 1 problem\n",
     true},
    {"stats_depths",
     sample_tree,
     {"stats", "@"},
     0,
     nullptr,
     "depth: average 2.00, maximum 3; log2 of 4 records: 2.00\n",
     true},
    {"no_arguments", empty_tree, {}, 2, "", nullptr, false},
    {"unknown_command", sample_tree, {"dump", "@"}, 2, "", nullptr, false},
    {"get_without_call", sample_tree, {"get", "@"}, 2, "", nullptr, false},
    {"missing_file", sample_tree, {"check", "/nonexistent/KORVALD.HCB"}, 6, "", nullptr, false},
    {"help",
     empty_tree,
     {"--help"},
     0,
     nullptr,
     "       hcbtool check [--json] [--all] FILE\n",
     true},
    {"help_the_windows_way",
     empty_tree,
     {"/?"},
     0,
     nullptr,
     "       hcbtool get FILE CALL\n",
     true},
    {"help_names_every_exit_code",
     empty_tree,
     {"rebuild", "--help"},
     0,
     nullptr,
     "7 in use (a\nveltrim run or a rebuild holds the tree): try again.\n",
     true},
    {"check_help",
     empty_tree,
     {"check", "--help"},
     0,
     nullptr,
     "usage: hcbtool check [--json] [--all] FILE\n",
     true},
    {"stats_help",
     empty_tree,
     {"stats", "--help"},
     0,
     nullptr,
     "usage: hcbtool stats [--json] [--all] FILE\n",
     true},
    {"version",
     empty_tree,
     {"--version"},
     0,
     "hcbtool (KORVALD tools) " KORVALD_VERSION "\n",
     nullptr,
     true},
    {"version_short",
     empty_tree,
     {"-V"},
     0,
     "hcbtool (KORVALD tools) " KORVALD_VERSION "\n",
     nullptr,
     true},
    {"check_notes_a_link_into_a_trailing_fragment",
     [] {
         std::string b = fragment_at_the_end();
         set_right(b, 46, 92);
         return b;
     },
     {"check", "@"},
     0,
     "records: 4 reachable, 0 unreachable\nfragment: 3 bytes at 92, the free place that the "
     "link above leads to (harmless)\nnote: 46: right link 92 leads to a fragment of 3 bytes at "
     "the end of the file: an insertion was broken off here; the next record goes there\nsound\n",
     nullptr,
     true},
    {"check_notes_bytes_behind_a_zero",
     [] {
         std::string b = sample_tree();
         set_field(b, 23, 8, std::string("HUB3\0X\0", 7).c_str());
         return b;
     },
     {"check", "@"},
     0,
     "23: note: bbs field has bytes behind its terminating zero (kept as they are)\n"
     "records: 4 reachable, 0 unreachable\nsound\n",
     nullptr,
     true},
};

class BinaryTable : public testing::TestWithParam<binary_case> {};

TEST_P(BinaryTable, ExitsAndPrints) {
    const binary_case& c = GetParam();
    temp_tree file(c.build());
    hcbtool_result result = run_hcbtool(c.arguments, file);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    if (c.out != nullptr) EXPECT_EQ(result.out, c.out);
    if (c.out_has != nullptr)
        EXPECT_NE(result.out.find(c.out_has), std::string::npos) << result.out;
    EXPECT_EQ(result.err.empty(), c.err_empty) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Runs, BinaryTable, testing::ValuesIn(binary_cases),
                         [](const testing::TestParamInfo<binary_case>& info) {
                             return std::string(info.param.name);
                         });

TEST(BinaryPermissions, AnUnreadableFileIsAFileError) {
    temp_tree file(sample_tree());
    std::vector<std::string> prefix;
    if (geteuid() == 0) {
        // Root reads any file: look at it as nobody instead.
        if (access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "running as root without setpriv";
        prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        ASSERT_EQ(chmod(file.directory().c_str(), 0755), 0);
    }
    ASSERT_EQ(chmod(file.path(), 0), 0);
    hcbtool_result result = run_hcbtool({"check", "@"}, file, prefix);
    EXPECT_EQ(result.exit_code, 6);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("hcbtool: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("Permission denied"), std::string::npos) << result.err;
}

// veltrim's journal beside the tree, in the directory that holds it, named
// KORVALD.HCJ beside KORVALD.HCB and otherwise the tree's name with the
// extension HCJ, letter case aside: the reading commands read the tree as
// it stands, with a warning that veltrim completes its links; a rebuild is
// refused (exit 4) and changes nothing.  A directory under the journal's
// name holds no writes: a warning, and the rebuild goes ahead.
enum class journal_seen { none, pending, not_a_journal };

// A stopped run's journal of the sample tree: ECHO's BBS from HUB3 to HUB9.
std::string sample_journal() {
    return journal_bytes(92, "KILO", 92, {{23, "ECHO", 8, field_of("HUB3"), field_of("HUB9")}});
}

struct journal_case {
    const char* tree_name;
    const char* journal_name;  // "" for none
    bool journal_is_directory;
    journal_seen seen;
};

const journal_case journal_cases[] = {
    {"KORVALD.HCB", "KORVALD.HCJ", false, journal_seen::pending},
    {"korvald.hcb", "korvald.hcj", false, journal_seen::pending},
    {"KORVALD.HCB", "", false, journal_seen::none},
    {"other.hcb", "KORVALD.HCJ", false, journal_seen::none},
    {"other.hcb", "other.HCJ", false, journal_seen::pending},
    {"other.hcb", "OTHER.hcj", false, journal_seen::pending},
    {"tree", "tree.HCJ", false, journal_seen::pending},
    {"KORVALD.HCB", "KORVALD.HCN", false, journal_seen::none},
    {"KORVALD.HCB", "KORVALD.HCJ", true, journal_seen::not_a_journal},
};

TEST(HcbtoolBinary, AJournalBesideTheTreeIsReadWithAWarningAndRefusesARebuild) {
    const std::vector<std::vector<std::string>> readers = {
        {"check", "@"}, {"get", "@", "KILO"}, {"list", "@"}, {"stats", "@"}, {"export", "@"}};
    for (const journal_case& c : journal_cases) {
        SCOPED_TRACE(std::string(c.tree_name) + " beside '" + c.journal_name + "'");
        temp_tree scratch(sample_tree());
        std::string tree = scratch.directory() + "/" + c.tree_name;
        std::ofstream(tree, std::ios::binary) << sample_tree();
        std::string journal = scratch.directory() + "/" + c.journal_name;
        if (c.journal_name[0] != 0 && c.journal_is_directory) mkdir(journal.c_str(), 0755);
        if (c.journal_name[0] != 0 && !c.journal_is_directory)
            std::ofstream(journal, std::ios::binary) << sample_journal();
        for (std::vector<std::string> words : readers) {
            SCOPED_TRACE(words[0]);
            for (std::string& w : words) w = w == "@" ? tree : w;
            hcbtool_result result = run_hcbtool(words, scratch);
            EXPECT_EQ(result.exit_code, 0) << result.err;
            bool warned = result.err.find(
                              "beside it holds writes veltrim has not completed: the tree is "
                              "read as it stands") != std::string::npos;
            EXPECT_EQ(warned, c.seen == journal_seen::pending) << result.err;
            bool noted = result.err.find("is not a file") != std::string::npos;
            EXPECT_EQ(noted, c.seen == journal_seen::not_a_journal) << result.err;
        }
        hcbtool_result rebuild = run_hcbtool({"rebuild", tree}, scratch);
        if (c.seen == journal_seen::pending) {
            EXPECT_EQ(rebuild.exit_code, 4);
            EXPECT_NE(rebuild.err.find("run veltrim first"), std::string::npos) << rebuild.err;
            EXPECT_EQ(read_all(tree), sample_tree()) << "a refused tree must stay";
        } else {
            EXPECT_EQ(rebuild.exit_code, 0) << rebuild.err;
        }
        unlink(tree.c_str());
        if (c.journal_is_directory) rmdir(journal.c_str());
        if (!c.journal_is_directory && c.journal_name[0] != 0) unlink(journal.c_str());
    }
}

// Through a station's symlink SYSTEM/KORVALD.HCB to a tree elsewhere, the
// journal lies beside the file the link leads to, under that file's name
// with HCJ, and also, where earlier builds of veltrim wrote it, as
// KORVALD.HCJ beside the link.  (POSIX symlinks; left out under Wine.)
TEST(HcbtoolBinary, TheJournalIsFoundThroughASymlink) {
    struct place_case {
        const char* where;  // the journal's path under the scratch directory, or ""
        bool pending;
    };
    const place_case places[] = {
        {"data/tree.HCJ", true},
        {"SYSTEM/KORVALD.HCJ", true},
        {"data/KORVALD.HCJ", false},
        {"", false},
    };
    for (const place_case& c : places) {
        SCOPED_TRACE(c.where);
        temp_tree scratch(sample_tree());
        const std::string base = scratch.directory();
        ASSERT_EQ(mkdir((base + "/data").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((base + "/SYSTEM").c_str(), 0755), 0);
        const std::string tree = base + "/data/tree.hcb";
        const std::string link = base + "/SYSTEM/KORVALD.HCB";
        std::ofstream(tree, std::ios::binary) << sample_tree();
        ASSERT_EQ(symlink("../data/tree.hcb", link.c_str()), 0);
        std::string journal = base + "/" + c.where;
        if (c.where[0] != 0) std::ofstream(journal, std::ios::binary) << sample_journal();
        hcbtool_result check = run_hcbtool({"check", link}, scratch);
        EXPECT_EQ(check.exit_code, 0) << check.err;
        EXPECT_EQ(check.err.find("has not completed") != std::string::npos, c.pending) << check.err;
        hcbtool_result rebuild = run_hcbtool({"rebuild", link}, scratch);
        EXPECT_EQ(rebuild.exit_code, c.pending ? 4 : 0) << rebuild.err;
        if (c.pending) EXPECT_EQ(read_all(tree), sample_tree());
        if (c.where[0] != 0) unlink(journal.c_str());
        unlink(link.c_str());
        unlink(tree.c_str());
        rmdir((base + "/SYSTEM").c_str());
        rmdir((base + "/data").c_str());
    }
}

// Each exit code, from a command that gives it.  3 needs a report that
// fails after the replacement: standard output under a file size limit
// that the report fits and its last line does not.
struct exit_case {
    const char* name;
    std::string (*build)();
    std::vector<std::string> arguments;
    int exit_code;
};

std::string cut_root() {
    std::string bytes = sample_tree();
    set_left(bytes, 0, -1);
    return bytes;
}

const exit_case exit_cases[] = {
    {"sound", sample_tree, {"check", "@"}, 0},
    {"problems_found", cyclic_example, {"check", "@"}, 1},
    {"not_found", sample_tree, {"get", "@", "ZULU"}, 1},
    {"usage_error", sample_tree, {"check", "--salvage", "@"}, 2},
    {"refused_a_rebuild_that_would_drop", cut_root, {"rebuild", "@"}, 4},
    {"refused_a_damaged_tree", cyclic_example, {"export", "@"}, 4},
    {"dropped_as_asked", cut_root, {"rebuild", "--drop-unreachable", "@"}, 5},
    {"export_salvage_dropped", fragment_at_the_end, {"export", "--salvage", "@"}, 5},
    {"io_failure", sample_tree, {"stats", "/nonexistent/KORVALD.HCB"}, 6},
};

TEST(BinaryExitCodes, EachCodeFromTheCommandThatGivesIt) {
    for (const exit_case& c : exit_cases) {
        SCOPED_TRACE(c.name);
        temp_tree file(c.build());
        hcbtool_result result = run_hcbtool(c.arguments, file);
        EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
    }
}

// The tree's lock held as a veltrim run holds it (flock: POSIX only).
TEST(BinaryExitCodes, SevenWhileARunHoldsTheTree) {
    temp_tree file(sample_tree());
    int held = open(file.path(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    for (const char* command : {"list", "check", "rebuild"}) {
        hcbtool_result result = run_hcbtool({command, "@"}, file);
        EXPECT_EQ(result.exit_code, 7) << command << ": " << result.err;
    }
    close(held);
}

TEST(BinaryExitCodes, ThreeWhenTheLastLineCannotBeWrittenAfterTheReplacement) {
    if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no prlimit";
    const std::string report =
        "records: 4 kept, 0 dropped\ndepth before: average 2.00, maximum 3\n"
        "depth after: average 2.00, maximum 3\nbytes: 92 before, 92 after (0 dropped)\n";
    temp_tree file(sample_tree());
    hcbtool_result result =
        run_hcbtool({"rebuild", "@"}, file,
                    {"/usr/bin/prlimit", "--fsize=" + std::to_string(report.size()), "--"});
    EXPECT_EQ(result.exit_code, 3) << result.err;
    EXPECT_EQ(result.out, report);
    EXPECT_NE(read_all(file.path()), sample_tree());  // rebuilt: the balanced shape
}

// A path with letters from several scripts at once (no single code page
// holds them all) reaches the file, for reading and for a rebuild, which
// leaves nothing beside it.
TEST(BinaryNames, APathOutsideAnyOneCodePageIsFound) {
    temp_tree file(sample_tree());
    const std::string folder = file.directory() + "/d\xC3\xA4t\xC3\xA4 \xE2\x82\xAC\xD0\x96";
    const std::string tree = folder + "/\xCE\xA9.hcb";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    {
        std::ofstream out(tree, std::ios::binary);
        out << sample_tree();
    }
    hcbtool_result listed = run_hcbtool({"list", tree}, file);
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_EQ(listed.out, "ECHO HUB3\nGOLF HUB1\nKILO HUB1\nTANGO HUB1\n");
    hcbtool_result rebuilt = run_hcbtool({"rebuild", tree}, file);
    EXPECT_EQ(rebuilt.exit_code, 0) << rebuilt.err;
    EXPECT_EQ(run_hcbtool({"check", tree}, file).exit_code, 0);
    EXPECT_EQ(read_all(tree).size(), sample_tree().size());
    EXPECT_NE(read_all(tree), sample_tree());  // rebuilt: the balanced shape
    EXPECT_FALSE(std::ifstream(tree + ".rebuild").good());
    unlink(tree.c_str());
    rmdir(folder.c_str());
}

}  // namespace
