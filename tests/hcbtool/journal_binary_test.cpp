// SPDX-License-Identifier: MIT
// What the built hcbtool makes of veltrim's journal beside a tree, judged as
// veltrim's recovery judges it: one that belongs (the station program's
// insertions and updates since included) is pending, read with a warning,
// and ascribes the unreachable records past its marker to the stopped run;
// one made for another tree (a restored backup, another station's tree, a
// crafted entry, the format of earlier builds) does not belong, and the
// reading commands say what to do; one cut before its commit, or a marker
// alone of another tree, holds no writes.  A rebuild is refused, nothing
// changed, while any of them is there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "hcbtool_run.h"
#include "journal_bytes.h"

namespace {

// ECHO's BBS (the sample tree's record at 23) from HUB3 to HUB9.
journal_change echo_to_hub9() { return {23, "ECHO", 8, field_of("HUB3"), field_of("HUB9")}; }

std::string sample_with_echo(const char* bbs) {
    std::string tree = sample_tree();
    set_field(tree, 23, 8, field_of(bbs).c_str());
    return tree;
}

// Another station's tree, longer than the sample tree: a chain from ZULU
// at its root.
std::string other_tree() {
    return record_bytes("ZULU", "HUB1", -1, 23) + record_bytes("ZZ1", "HUB2", -1, 46) +
           record_bytes("ZZ2", "HUB3", -1, 69) + record_bytes("ZZ3", "HUB4", -1, 92) +
           record_bytes("ZZ4", "HUB4");
}

// The station program's insertion since the stop, parent first: HOTEL right
// of GOLF (69), at the end.
std::string inserted_since() {
    std::string tree = sample_tree();
    set_right(tree, 69, 92);
    return tree + record_bytes("HOTEL", "HUB4");
}

// The sample tree with records past it that nothing reaches: ZULU at 92,
// YANKEE at 115.
std::string with_unlinked(int records) {
    std::string tree = sample_tree() + record_bytes("ZULU", "HUB5");
    if (records > 1) tree += record_bytes("YANKEE", "HUB6");
    return tree;
}

const char* const pending =
    "holds writes veltrim has not completed: the tree is read as it "
    "stands; veltrim's next run completes its links";
const char* const marker = "marks a stopped veltrim run: the tree is read as it stands";
const char* const foreign =
    "does not belong to this tree (a restored backup, another tree, or "
    "a replaced one): the tree is read as it stands, and veltrim refuses "
    "to run while it is there; if you restored or replaced the tree on "
    "purpose, delete KORVALD.HCJ and run veltrim again";
const char* const earlier_format =
    "does not belong to this tree (it is in the format of "
    "earlier builds of veltrim)";
const char* const no_writes =
    "holds no writes (cut short before its commit, or the mark of "
    "another tree): the tree is read as it stands; veltrim's next run "
    "removes it";
const char* const left_one =
    "unreachable records: 1 left by a stopped veltrim run; the next "
    "run merges them again from the list\n";

struct beside_case {
    const char* name;
    std::string tree;
    std::string journal;    // KORVALD.HCJ beside the tree; "" for none
    bool list;              // KORVALD.HBB beside it
    const char* warning;    // what the reading commands say of it; "" for nothing
    const char* json;       // check --json's "journal"
    int check_code;         // list's too
    const char* check_has;  // a line check prints
    const char* refusal;    // what a rebuild says of the journal, refused
};

std::vector<beside_case> beside_cases() {
    std::string good = journal_bytes(92, "KILO", 92, {echo_to_hub9()});
    std::string marker_alone = journal_bytes(92, "KILO", 92);
    std::string crafted =
        journal_bytes(92, "KILO", 92, {{0, "KILO", 1, field_of("KILO"), field_of("XRAY")}});
    const char* sound = "sound\n";
    const char* completes = "refused, nothing changed; run veltrim first, which completes them";
    const char* settle = "delete KORVALD.HCJ and rebuild";
    const char* removes = "refused, nothing changed; run veltrim first, which removes it";
    return {
        {"belongs", sample_tree(), good, true, pending, "pending", 0, sound, completes},
        {"belongs_without_the_list", sample_tree(), good, false, pending, "pending", 0, sound,
         completes},
        {"entry_already_made", sample_with_echo("HUB9"), good, true, pending, "pending", 0, sound,
         completes},
        // The station program wrote ECHO again since: left out only where
        // the list the stopped run merged is there to be merged again.
        {"overwritten_since_and_merged_again", sample_with_echo("HUBX"), good, true, pending,
         "pending", 0, sound, completes},
        {"overwritten_since_without_the_list", sample_with_echo("HUBX"), good, false, foreign,
         "foreign", 0, sound, settle},
        {"station_program_inserted_since", inserted_since(), good, true, pending, "pending", 0,
         sound, completes},
        {"restored_backup", sample_tree().substr(0, 69), good, true, foreign, "foreign", 0, sound,
         settle},
        {"larger_tree_of_another_station", other_tree(), good, true, foreign, "foreign", 0, sound,
         settle},
        {"crafted_entry_with_a_valid_crc", sample_tree(), crafted, true, foreign, "foreign", 0,
         sound, settle},
        {"format_before_this_one", sample_tree(), std::string("KVJ1") + std::string(8, '\0'), true,
         earlier_format, "foreign", 0, sound, settle},
        {"cut_before_its_commit", sample_tree(), good.substr(0, good.size() - 1), true, no_writes,
         "holds_no_writes", 0, sound, removes},
        {"marker_alone_of_another_tree", other_tree(), marker_alone, true, no_writes,
         "holds_no_writes", 0, sound, removes},
        // What a stopped run appended past its marker and did not link yet
        // is its own, and no problem; without the journal nothing tells.
        {"stopped_run_left_records", with_unlinked(1), marker_alone, true, marker, "pending", 0,
         left_one, "run veltrim first, which merges the list again"},
        {"unlinked_records_without_a_journal", with_unlinked(1), "", true, "", "none", 1,
         "damaged: 1 problem\n", ""},
        // Only what lies at or past the marker is the stopped run's.
        {"unlinked_record_before_the_marker", with_unlinked(2), journal_bytes(92, "KILO", 115),
         true, marker, "pending", 1, left_one, "merges the list again"},
    };
}

void PrintTo(const beside_case& c, std::ostream* out) { *out << c.name; }

class JournalBesideTree : public testing::TestWithParam<beside_case> {};

TEST_P(JournalBesideTree, ReadingCommandsSayWhatItMeansAndARebuildWaits) {
    const beside_case& c = GetParam();
    temp_tree file(c.tree);
    const std::string journal = file.directory() + "/KORVALD.HCJ";
    const std::string list = file.directory() + "/KORVALD.HBB";
    if (!c.journal.empty()) std::ofstream(journal, std::ios::binary) << c.journal;
    if (c.list) std::ofstream(list, std::ios::binary) << "KILO @ HUB1\r\n";
    const std::string said = std::string(": KORVALD.HCJ beside it ") + c.warning;

    hcbtool_result check = run_hcbtool({"check", "@"}, file);
    EXPECT_EQ(check.exit_code, c.check_code) << check.out << check.err;
    EXPECT_NE(check.out.find(c.check_has), std::string::npos) << check.out;
    if (c.warning[0] != 0) {
        EXPECT_EQ(check.err.rfind("hcbtool: warning: ", 0), 0u) << check.err;
        EXPECT_NE(check.err.find(said), std::string::npos) << check.err;
    } else {
        EXPECT_EQ(check.err, "");
    }
    hcbtool_result json = run_hcbtool({"check", "--json", "@"}, file);
    EXPECT_NE(json.out.find(std::string("\"journal\":\"") + c.json + "\""), std::string::npos)
        << json.out;
    hcbtool_result listed = run_hcbtool({"list", "@"}, file);
    EXPECT_EQ(listed.exit_code, c.check_code) << listed.err;
    EXPECT_FALSE(listed.out.empty());
    EXPECT_EQ(listed.err.find(said) != std::string::npos, c.warning[0] != 0) << listed.err;

    for (const char* dry : {"", "--dry-run"}) {
        SCOPED_TRACE(dry);
        std::vector<std::string> words = {"rebuild", "@"};
        if (dry[0] != 0) words.insert(words.begin() + 1, dry);
        hcbtool_result rebuild = run_hcbtool(words, file);
        EXPECT_EQ(rebuild.exit_code, 4) << rebuild.out << rebuild.err;
        if (c.refusal[0] != 0) {
            EXPECT_NE(rebuild.err.find(c.refusal), std::string::npos) << rebuild.err;
        }
        EXPECT_EQ(read_all(file.path()), c.tree) << "a refused rebuild must leave the tree";
        EXPECT_EQ(read_all(journal), c.journal) << "and the journal";
    }
    unlink(journal.c_str());
    unlink(list.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, JournalBesideTree, testing::ValuesIn(beside_cases()),
                         [](const testing::TestParamInfo<beside_case>& info) {
                             return std::string(info.param.name);
                         });

// Through a station's symlink SYSTEM/KORVALD.HCB to data/tree.hcb, the
// journal that belongs lies beside the file the link leads to (tree.HCJ),
// or where earlier builds wrote it, beside the link; the one of another
// tree is named so there too.  (POSIX symlinks; left out under Wine.)
TEST(JournalAtItsPlace, IsJudgedWhereItLiesThroughASymlink) {
    struct link_case {
        const char* where;  // the journal's path under the scratch directory
        const char* journal_for;
        const char* warning;
    };
    const std::string good = journal_bytes(92, "KILO", 92, {echo_to_hub9()});
    const std::string other = journal_bytes(115, "ZULU", 115, {});
    const link_case cases[] = {
        {"data/tree.HCJ", "sample", pending},
        {"SYSTEM/KORVALD.HCJ", "sample", pending},
        {"data/tree.HCJ", "other", no_writes},
    };
    for (const link_case& c : cases) {
        SCOPED_TRACE(std::string(c.where) + " of the " + c.journal_for + " tree");
        temp_tree scratch(sample_tree());
        const std::string base = scratch.directory();
        ASSERT_EQ(mkdir((base + "/data").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((base + "/SYSTEM").c_str(), 0755), 0);
        const std::string tree = base + "/data/tree.hcb";
        const std::string link = base + "/SYSTEM/KORVALD.HCB";
        const std::string journal = base + "/" + c.where;
        std::ofstream(tree, std::ios::binary) << sample_tree();
        ASSERT_EQ(symlink("../data/tree.hcb", link.c_str()), 0);
        std::ofstream(journal, std::ios::binary)
            << (std::string(c.journal_for) == "sample" ? good : other);
        hcbtool_result check = run_hcbtool({"check", link}, scratch);
        EXPECT_EQ(check.exit_code, 0) << check.err;
        EXPECT_NE(check.err.find(c.warning), std::string::npos) << check.err;
        hcbtool_result rebuild = run_hcbtool({"rebuild", link}, scratch);
        EXPECT_EQ(rebuild.exit_code, 4) << rebuild.err;
        EXPECT_EQ(read_all(tree), sample_tree());
        unlink(journal.c_str());
        unlink(link.c_str());
        unlink(tree.c_str());
        rmdir((base + "/SYSTEM").c_str());
        rmdir((base + "/data").c_str());
    }
}

}  // namespace

namespace {

// A journal that cannot be read tells nothing of the writes the tree may
// lack: the tree is read as it stands, with a warning, and a rebuild waits.
// (As another user: root reads any file.  Left out under Wine.)
TEST(JournalPermissions, AnUnreadableJournalHoldsTheRebuild) {
    temp_tree file(sample_tree());
    std::vector<std::string> prefix;
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "running as root without setpriv";
        prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    ASSERT_EQ(chmod(file.directory().c_str(), 0777), 0);
    const std::string journal = file.directory() + "/KORVALD.HCJ";
    std::ofstream(journal, std::ios::binary) << journal_bytes(92, "KILO", 92, {echo_to_hub9()});
    ASSERT_EQ(chmod(journal.c_str(), 0), 0);
    hcbtool_result check = run_hcbtool({"check", "@"}, file, prefix);
    EXPECT_EQ(check.exit_code, 0) << check.err;
    EXPECT_NE(check.err.find("KORVALD.HCJ beside it cannot be read"), std::string::npos)
        << check.err;
    ASSERT_EQ(chmod(file.path(), 0666), 0);
    hcbtool_result rebuild = run_hcbtool({"rebuild", "@"}, file, prefix);
    EXPECT_EQ(rebuild.exit_code, 4) << rebuild.err;
    EXPECT_NE(rebuild.err.find("cannot be read: refused, nothing changed"), std::string::npos)
        << rebuild.err;
    EXPECT_EQ(read_all(file.path()), sample_tree());
    unlink(journal.c_str());
}

}  // namespace
