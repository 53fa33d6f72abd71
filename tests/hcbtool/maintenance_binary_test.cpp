// SPDX-License-Identifier: MIT
// The built hcbtool's export and rebuild end to end: the round trip of an
// exported list through the built veltrim, what export names on standard
// error, damaged trees refused and salvaged, and read-only files and
// directories as an unprivileged user.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "grown_tree.h"
#include "station.h"
#include "tree_bytes.h"
#include "tree_redo.h"

namespace {

run_result hcbtool(const station& where, const std::vector<std::string>& args,
                   const std::vector<std::string>& prefix = {}) {
    run_options options;
    options.program = HCBTOOL_PATH;
    options.args = args;
    options.prefix = prefix;
    return run_veltrim(where, options);
}

const std::string tree_file = "SYSTEM/KORVALD.HCB";

// call -> BBS of every whole record.
std::map<std::string, std::string> pairs_of(const std::string& bytes) {
    std::map<std::string, std::string> found;
    for (const auto& head : record_heads(bytes)) {
        std::string bbs = head.second.substr(tree_layout::bbs_at, 7);
        found[head.first] = bbs.substr(0, bbs.find('\0'));
    }
    return found;
}

struct round_trip_case {
    const char* name;
    uint32_t records;
    grown_order order;
};

const round_trip_case round_trips[] = {
    {"random", 800, grown_order::random},
    {"sorted", 300, grown_order::sorted},
    {"reversed", 300, grown_order::reversed},
};

class ExportRoundTrip : public testing::TestWithParam<round_trip_case> {};

TEST_P(ExportRoundTrip, VeltrimReadsBackEveryCallWithItsBbs) {
    const round_trip_case& c = GetParam();
    station st;
    std::string tree = grown_tree(random_entries(c.records, c.order, 11));
    st.put_tree(tree);
    run_result exported = hcbtool(st, {"export", tree_file});
    ASSERT_TRUE(exported.exited_with(0)) << exported.err;
    EXPECT_EQ(std::count(exported.out.begin(), exported.out.end(), '\n'), long(c.records));

    station fresh;
    fresh.put_list(exported.out);
    run_result run = run_veltrim(fresh);
    ASSERT_TRUE(run.exited_with(0)) << run.out;
    EXPECT_EQ(pairs_of(read_file(fresh.tree_path())), pairs_of(tree));
}

INSTANTIATE_TEST_SUITE_P(Trees, ExportRoundTrip, testing::ValuesIn(round_trips),
                         [](const testing::TestParamInfo<round_trip_case>& info) {
                             return std::string(info.param.name);
                         });

TEST(ExportLines, CrLfLinesInKeyOrderAndWhatDoesNotTravelNamedOnStandardError) {
    station st;
    st.put_tree(grown_tree(
        {{0, "KILO", "HUB1"}, {9, "ECHO", ""}, {0, "golf", "HUB1"}, {0, "TANGO", "HU-B"}}));
    run_result exported = hcbtool(st, {"export", tree_file});
    ASSERT_TRUE(exported.exited_with(0)) << exported.err;
    EXPECT_EQ(exported.out, "ECHO @\r\ngolf @ HUB1\r\nKILO @ HUB1\r\n");
    EXPECT_EQ(exported.err,
              "23: ECHO: status 9 is not in the list\n"
              "46: golf @ HUB1: veltrim reads these fields back otherwise\n"
              "69: TANGO @ HU-B: left out: veltrim would read its line back as TANGO @ HU\n");
}

// A record whose line veltrim would read back as another call or BBS is
// left out with its offset named; bytes behind a field's zero are named;
// the other records are written, exit 0, and veltrim over the list gives
// back each of them.
struct export_byte_case {
    const char* name;
    const char* call;  // 7 bytes each, the zero and what lies behind it included
    const char* bbs;
    const char* note;  // the line on standard error
    uint8_t status = 0;
};

const export_byte_case export_byte_cases[] = {
    {"lf_in_the_call", "AB\nCD\0\0", "HUB1\0\0\0",
     "23: AB\\x0ACD @ HUB1: left out: veltrim would read its line back as AB @\n"},
    {"cr_in_the_bbs", "ABCD\0\0\0", "HU\rB1\0\0",
     "23: ABCD @ HU\\x0DB1: left out: veltrim would read its line back as ABCD @ HUB1\n"},
    {"end_of_file_byte",
     "AB\x1a"
     "CD\0\0",
     "HUB1\0\0\0", "23: AB\\x1ACD @ HUB1: left out: veltrim would read its line back as AB @\n"},
    {"at_sign_in_the_call", "AB@CD\0\0", "HUB1\0\0\0",
     "23: AB@CD @ HUB1: left out: veltrim would read its line back as AB @ CD\n"},
    {"blank_in_the_bbs", "ABCD\0\0\0", "HU B1\0\0",
     "23: ABCD @ HU\\x20B1: left out: veltrim would read its line back as ABCD @ HU\n"},
    {"tab_first_in_the_call", "\tABCD\0\0", "HUB1\0\0\0",
     "23: \\x09ABCD @ HUB1: left out: veltrim would read its line back as ABCD @ HUB1\n"},
    {"vt_in_the_bbs", "ABCD\0\0\0", "HUB\v1\0\0",
     "23: ABCD @ HUB\\x0B1: left out: veltrim would read its line back as ABCD @ HUB\n"},
    {"ff_in_the_call", "AB\fCD\0\0", "HUB1\0\0\0",
     "23: AB\\x0CCD @ HUB1: left out: veltrim would read its line back as AB @\n"},
    {"hyphen_in_the_call", "AB-5\0\0\0", "HUB1\0\0\0",
     "23: AB-5 @ HUB1: left out: veltrim would read its line back as AB @\n"},
    {"dot_in_the_bbs", "ABCD\0\0\0", "HUB.1\0\0",
     "23: ABCD @ HUB.1: left out: veltrim would read its line back as ABCD @ HUB\n"},
    {"slash_in_the_call", "AB/P\0\0\0", "HUB1\0\0\0",
     "23: AB/P @ HUB1: left out: veltrim would read its line back as AB @\n"},
    // Fill behind a zero is damage in a record whose status is 0.
    {"bytes_behind_the_zero", "BRAVO\0Q", "HUB1\0\0\0",
     "23: BRAVO: status 3 is not in the list\n"
     "23: BRAVO @ HUB1: bytes behind the call's zero are not in the list\n",
     3},
};

class ExportBytes : public testing::TestWithParam<export_byte_case> {};

TEST_P(ExportBytes, WhatALineCannotCarryIsNamedAndNoLineReadsBackOtherwise) {
    const export_byte_case& c = GetParam();
    // KILO at the root, the odd record under it at 23 on the side its key
    // sorts to.
    bool smaller = uint8_t(c.call[0]) < 'K';
    std::string tree = record_bytes("KILO", "HUB1", smaller ? 23 : -1, smaller ? -1 : 23);
    std::string odd = record_bytes("ZZZZ", "");
    odd.replace(tree_layout::call_at, 7, std::string(c.call, 7));
    odd.replace(tree_layout::bbs_at, 7, std::string(c.bbs, 7));
    odd[tree_layout::status_at] = char(c.status);
    append(tree, odd);
    station st;
    st.put_tree(tree);
    run_result exported = hcbtool(st, {"export", tree_file});
    ASSERT_TRUE(exported.exited_with(0)) << exported.err;
    EXPECT_EQ(exported.err, c.note);
    bool left_out = std::string(c.note).find("left out") != std::string::npos;
    std::string call = std::string(c.call, 7).substr(0, std::string(c.call, 7).find('\0'));
    EXPECT_EQ(exported.out.find(call + " @") == std::string::npos, left_out) << exported.out;
    EXPECT_NE(exported.out.find("KILO @ HUB1\r\n"), std::string::npos) << exported.out;

    station fresh;
    fresh.put_list(exported.out);
    ASSERT_TRUE(run_veltrim(fresh).exited_with(0));
    std::map<std::string, std::string> wanted = {{"KILO", "HUB1"}};
    if (!left_out) wanted[call] = std::string(c.bbs);
    EXPECT_EQ(pairs_of(read_file(fresh.tree_path())), wanted);
}

INSTANTIATE_TEST_SUITE_P(Fields, ExportBytes, testing::ValuesIn(export_byte_cases),
                         [](const testing::TestParamInfo<export_byte_case>& info) {
                             return std::string(info.param.name);
                         });

TEST(ExportDamage, RefusedWithoutSalvageAndTheSalvageReportGoesToStandardError) {
    station st;
    std::string tree = grown_tree({{0, "KILO", "HUB1"}, {0, "ECHO", "HUB3"}});
    put_link(tree, tree_layout::left_at + 23, 0);  // ECHO's left back to the root
    st.put_tree(tree);
    run_result refused = hcbtool(st, {"export", tree_file});
    EXPECT_TRUE(refused.exited_with(4));
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("damaged: 1 problem"), std::string::npos) << refused.err;

    // Nothing is dropped: both records are kept, one link is not followed.
    run_result salvaged = hcbtool(st, {"export", "--salvage", tree_file});
    EXPECT_TRUE(salvaged.exited_with(0)) << salvaged.err;
    EXPECT_EQ(salvaged.out, "ECHO @ HUB3\r\nKILO @ HUB1\r\n");
    EXPECT_EQ(salvaged.err,
              "salvage: kept 2 records (2 reached from the root, 0 found by the scan), dropped 0 "
              "records and 0 bytes that are not records\n"
              "salvage: 1 link not followed: to a place already visited, or into one\n");
    run_result verbose = hcbtool(st, {"export", "--salvage", "--verbose", tree_file});
    EXPECT_EQ(
        verbose.err.rfind("23: not followed: left link 0 leads to a place already visited", 0), 0u)
        << verbose.err;
}

TEST(RebuildUsage, SalvageIsAnOptionOfExportAndRebuildOnly) {
    station st;
    st.put_tree(grown_tree({{0, "KILO", "HUB1"}}));
    EXPECT_TRUE(hcbtool(st, {"list", "--salvage", tree_file}).exited_with(2));
    EXPECT_TRUE(hcbtool(st, {"rebuild", tree_file, "extra"}).exited_with(2));
    run_result help = hcbtool(st, {"rebuild", "--help"});
    EXPECT_TRUE(help.exited_with(0));
    EXPECT_EQ(help.out.rfind("usage: hcbtool rebuild [--salvage [--force] [--verbose]]", 0), 0u)
        << help.out;
}

// Root ignores read-only files: the runs are made as nobody.  A tree that
// root made and nobody runs on is another user's, rebuilt in place; one the
// runner owns would be renamed over, which a read-only mode forbids too.
struct read_only_case {
    const char* name;
    mode_t file_mode;
    mode_t dir_mode;
    bool runner_owns_the_tree;
};

const read_only_case read_only_cases[] = {
    {"read_only_file", 0444, 0777, false},
    {"read_only_directory", 0666, 0555, false},
    {"read_only_file_of_the_runner", 0444, 0777, true},
};

class RebuildReadOnly : public testing::TestWithParam<read_only_case> {};

TEST_P(RebuildReadOnly, ClearMessageExitSixNothingChanged) {
    std::vector<std::string> prefix;
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root without setpriv";
        prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    }
    station st;
    std::string tree = grown_tree(random_entries(50, grown_order::sorted, 2));
    st.put_tree(tree);
    ASSERT_EQ(chmod(st.base.c_str(), 0755), 0);
    ASSERT_EQ(chmod(st.root.c_str(), 0755), 0);
    ASSERT_EQ(chmod(st.tree_path().c_str(), GetParam().file_mode), 0);
    if (GetParam().runner_owns_the_tree && geteuid() == 0) {
        ASSERT_EQ(chown(st.tree_path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(st.system.c_str(), GetParam().dir_mode), 0);
    run_result run = hcbtool(st, {"rebuild", tree_file}, prefix);
    chmod(st.system.c_str(), 0755);
    EXPECT_TRUE(run.exited_with(6)) << run.err;
    EXPECT_NE(run.err.find("read-only, nothing changed"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(st.tree_path()), tree);
    EXPECT_EQ(names_in(st.system), std::vector<std::string>{"KORVALD.HCB"});
}

INSTANTIATE_TEST_SUITE_P(Permissions, RebuildReadOnly, testing::ValuesIn(read_only_cases),
                         [](const testing::TestParamInfo<read_only_case>& info) {
                             return std::string(info.param.name);
                         });

// A tree whose root's left link is lost: every record on that side is
// reached by no link.  check says so and that no search finds them (not
// sound); a plain rebuild refuses to drop them, the file unchanged; a
// salvage keeps every one.
TEST(CutRoot, CheckReportsItRebuildRefusesSalvageKeepsEveryRecord) {
    station st;
    std::string tree = grown_tree(random_entries(1000, grown_order::random, 17));
    std::map<std::string, std::string> all = record_heads(tree);
    put_link(tree, tree_layout::left_at, -1);
    st.put_tree(tree);
    std::string root_call = tree.substr(tree_layout::call_at, 7);
    root_call = root_call.substr(0, root_call.find('\0'));
    size_t smaller = 0;
    for (const auto& [call, head] : all) smaller += call < root_call;
    ASSERT_GT(smaller, 100u);

    run_result check = hcbtool(st, {"check", tree_file});
    EXPECT_TRUE(check.exited_with(1));
    EXPECT_NE(check.out.find("records: " + std::to_string(all.size() - smaller) + " reachable, " +
                             std::to_string(smaller) + " unreachable\n"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("unreachable records that no search finds: " +
                             std::to_string(smaller) + "; 'hcbtool rebuild --salvage"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("... and " + std::to_string(smaller - 100) + " more problems"),
              std::string::npos);

    run_result refused = hcbtool(st, {"rebuild", tree_file});
    EXPECT_TRUE(refused.exited_with(4)) << refused.err;
    EXPECT_EQ(read_file(st.tree_path()), tree);

    run_result salvaged = hcbtool(st, {"rebuild", "--salvage", tree_file});
    EXPECT_TRUE(salvaged.exited_with(0)) << salvaged.err;
    EXPECT_EQ(record_heads(read_file(st.tree_path())), all);
    EXPECT_TRUE(hcbtool(st, {"check", tree_file}).exited_with(0));
}

struct file_times {
    off_t size;
    ino_t inode;
    struct timespec modified, changed;
};

file_times times_of(const std::string& path) {
    struct stat facts;
    EXPECT_EQ(stat(path.c_str(), &facts), 0);
    return {facts.st_size, facts.st_ino, facts.st_mtim, facts.st_ctim};
}

bool same_times(const file_times& a, const file_times& b) {
    return a.size == b.size && a.inode == b.inode && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec && a.changed.tv_sec == b.changed.tv_sec &&
           a.changed.tv_nsec == b.changed.tv_nsec;
}

// A dry run gives the report and the exit code of the rebuild it stands
// for, writes nothing (the tree's size, inode, mtime and ctime unchanged,
// nothing beside it) and takes no lock but a reader's: a run holding
// SYSTEM does not keep it out.
struct dry_case {
    const char* name;
    std::string (*tree)();
    std::vector<std::string> options;
    int exit_code;
};

std::string sound_tree() { return grown_tree(random_entries(500, grown_order::sorted, 21)); }
std::string cut_root_tree() {
    std::string bytes = sound_tree();
    put_link(bytes, tree_layout::left_at, -1);
    put_link(bytes, tree_layout::right_at, -1);
    return bytes;
}
std::string tree_with_an_older_copy() {
    std::string bytes = sound_tree();
    std::string head = bytes.substr(23, 15);
    append(bytes, head + std::string(8, '\xff'));
    bytes[bytes.size() - 23 + tree_layout::bbs_at] = 'Q';
    return bytes;
}
std::string a_list() { return std::string(300, 'K') + " @ HUB1\r\n"; }

const dry_case dry_cases[] = {
    {"sound", sound_tree, {}, 0},
    {"would_drop", cut_root_tree, {}, 4},
    {"salvage_keeps_all", cut_root_tree, {"--salvage"}, 0},
    {"drop_unreachable", cut_root_tree, {"--drop-unreachable"}, 5},
    {"salvage_drops_an_older_copy", tree_with_an_older_copy, {"--salvage"}, 5},
    {"salvage_of_no_tree", a_list, {"--salvage"}, 4},
    {"in_place", sound_tree, {"--in-place"}, 0},
};

class DryRun : public testing::TestWithParam<dry_case> {};

TEST_P(DryRun, TheRebuildsReportAndExitCodeNothingWritten) {
    const dry_case& c = GetParam();
    station real_run, dry;
    real_run.put_tree(c.tree());
    dry.put_tree(c.tree());
    std::vector<std::string> args = {"rebuild"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(tree_file);
    run_result done = hcbtool(real_run, args);
    EXPECT_TRUE(done.exited_with(c.exit_code)) << done.err;

    file_times before = times_of(dry.tree_path());
    int system_lock = open(dry.system.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(system_lock, LOCK_EX | LOCK_NB), 0);
    for (const char* dry_option : {"--dry-run", "-n"}) {
        std::vector<std::string> dry_args = args;
        dry_args.insert(dry_args.begin() + 1, dry_option);
        run_result shown_only = hcbtool(dry, dry_args);
        EXPECT_TRUE(shown_only.exited_with(c.exit_code)) << shown_only.err;
        if (c.exit_code == 0 || c.exit_code == 5) {
            std::string report = done.out.substr(0, done.out.rfind("rebuilt\n"));
            EXPECT_EQ(shown_only.out, report + "dry run: nothing written\n");
        } else {
            EXPECT_EQ(shown_only.out, done.out);
        }
        EXPECT_TRUE(same_times(times_of(dry.tree_path()), before));
        EXPECT_EQ(read_file(dry.tree_path()), c.tree());
        EXPECT_EQ(names_in(dry.system), std::vector<std::string>{"KORVALD.HCB"});
    }
    close(system_lock);
}

INSTANTIATE_TEST_SUITE_P(Trees, DryRun, testing::ValuesIn(dry_cases),
                         [](const testing::TestParamInfo<dry_case>& info) {
                             return std::string(info.param.name);
                         });

// Root rebuilding a station user's tree: a rename would give the tree to
// root, so it is copied in place, keeping owner, group, mode and inode.
// Root's own tree in another group is renamed over, with that group and
// mode given to the new file.
TEST(RebuildOwner, RootKeepsTheStationUsersTreeAsItWas) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user";
    struct owner_case {
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool in_place;
    };
    for (const owner_case& c :
         {owner_case{65534, 65534, 0640, true}, owner_case{0, 65534, 0604, false}}) {
        SCOPED_TRACE(std::to_string(c.owner) + ":" + std::to_string(c.group));
        station st;
        std::string before = sound_tree();
        st.put_tree(before);
        ASSERT_EQ(chown(st.tree_path().c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(st.tree_path().c_str(), c.mode), 0);
        file_times old = times_of(st.tree_path());
        run_result run = hcbtool(st, {"rebuild", tree_file});
        EXPECT_TRUE(run.exited_with(0)) << run.err;
        EXPECT_EQ(run.out.find("in place: the file belongs to another user") != std::string::npos,
                  c.in_place)
            << run.out;
        struct stat now;
        ASSERT_EQ(stat(st.tree_path().c_str(), &now), 0);
        EXPECT_EQ(now.st_uid, c.owner);
        EXPECT_EQ(now.st_gid, c.group);
        EXPECT_EQ(now.st_mode & 07777, c.mode);
        EXPECT_EQ(now.st_ino == old.inode, c.in_place);
        EXPECT_NE(read_file(st.tree_path()), before);
        EXPECT_EQ(names_in(st.system), std::vector<std::string>{"KORVALD.HCB"});
    }
}

// A tree bind-mounted onto the station's name (as into a container): a
// rename over the mount would fail, and over the other name would leave the
// mount on the old tree.  It is copied in place: both names see the new
// tree.
TEST(RebuildInPlace, ABindMountedTreeIsSeenNewByBothNames) {
    station st;
    std::string before = sound_tree();
    const std::string source = st.base + "/tree.hcb";
    write_file(source, before);
    write_file(st.tree_path(), "");
    if (mount(source.c_str(), st.tree_path().c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "no bind mount here: " << strerror(errno);
    }
    run_result run = hcbtool(st, {"rebuild", tree_file});
    std::string through_the_mount = read_file(st.tree_path());
    umount2(st.tree_path().c_str(), 0);
    EXPECT_TRUE(run.exited_with(0)) << run.err;
    EXPECT_NE(run.out.find("in place: a mount stands on the file"), std::string::npos) << run.out;
    EXPECT_NE(through_the_mount, before);
    EXPECT_EQ(read_file(source), through_the_mount);
    EXPECT_EQ(record_heads(through_the_mount), record_heads(before));
}

// A rebuild in place broken off half way through its copy: a dry run is
// refused (it takes no writer's lock, and the tree on disk is half
// copied); the next command of any other kind completes the copy first and
// says so, and then answers from the new tree.
TEST(RedoPending, ADryRunIsRefusedAndTheNextCommandCompletesIt) {
    station st;
    const std::string before = tree_with_an_older_copy();
    std::string after;
    {
        station other;
        other.put_tree(before);
        ASSERT_TRUE(hcbtool(other, {"rebuild", tree_file}).exited_with(0));
        after = read_file(other.tree_path());
    }
    ASSERT_LT(after.size(), before.size());
    st.put_tree(before);
    tree_reader old_reader;
    ASSERT_TRUE(old_reader.open(st.tree_path().c_str()));
    redo_contents redo;
    ASSERT_TRUE(make_redo(old_reader, std::vector<uint8_t>(after.begin(), after.end()), &redo));
    std::vector<uint8_t> encoded = encode_redo(redo);
    write_file(st.system + "/KORVALD.HCR", std::string(encoded.begin(), encoded.end()));
    std::string half = before;
    half.replace(0, 1024, after.substr(0, 1024));
    write_file(st.tree_path(), half);

    run_result dry = hcbtool(st, {"rebuild", "--dry-run", tree_file});
    EXPECT_TRUE(dry.exited_with(4)) << dry.err;
    EXPECT_NE(dry.err.find("KORVALD.HCR beside it holds a rebuild in place that was broken off"),
              std::string::npos)
        << dry.err;
    EXPECT_EQ(read_file(st.tree_path()), half);

    std::string call = after.substr(tree_layout::call_at, 7);
    call = call.substr(0, call.find('\0'));
    run_result got = hcbtool(st, {"get", tree_file, call});
    EXPECT_TRUE(got.exited_with(0)) << got.err;
    EXPECT_NE(got.err.find("completed the rebuild in place that KORVALD.HCR beside it held"),
              std::string::npos)
        << got.err;
    EXPECT_EQ(read_file(st.tree_path()), after);
    EXPECT_EQ(names_in(st.system), std::vector<std::string>{"KORVALD.HCB"});
}

}  // namespace
