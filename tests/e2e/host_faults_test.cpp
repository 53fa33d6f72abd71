// SPDX-License-Identifier: MIT
// Faults of the host under a real run that a healthy disk never shows: a
// read of the tree failing, the tree's length unknown, a
// gathered write of the tree cut short or failing, the list's mode refused,
// the order
// of a new tree's directory sync and the list's deletion, hcbtool's output
// to a full disk, too few file handles, and a file size limit.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "list_and_tree.h"
#include "station.h"

namespace {

using namespace e2e;

const std::string heading =
    "VELTRIM v1.00, by ARNSEM\r\nConvert old HBB to the new HCB format.\r\n\r\n"
    "Do you want to continue?\r\nPress a Y to continue, any other key to exit.\r\n";

run_result run_with_shim(const station& s, const std::vector<std::string>& settings) {
    run_options options;
    options.preload = FAULT_SHIM_PATH;
    options.env = settings;
    return run_veltrim(s, options);
}

run_result run_with_shim(const station& s, const std::string& setting) {
    return run_with_shim(s, std::vector<std::string>{setting});
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A read of the tree that fails (an I/O error) stops the run as a failed
// read, whether it is the reading of the file's head into memory at the
// opening (found as the conversion takes the tree, before its first line)
// or a read of a record the head does not hold (its call holds a byte the
// head does not pack, read at the first line), and the list is kept.
struct tree_read_fault {
    const char* name;
    const char* setting;
    bool root_held;
    const char* before;  // what the failure line follows
};

const tree_read_fault tree_read_faults[] = {
    {"the head's reading, and every read after it", "VELTRIM_FAIL_TREE_PREAD=1", true,
     "CONVERTING THE FILE....\r\n"},
    {"the read of a record the head does not hold", "VELTRIM_FAIL_TREE_PREAD=2", false,
     "\r  Line: 1\r\n"},
};

TEST(HostFaults, FailedTreeReadIsAReadFailure) {
    for (const tree_read_fault& f : tree_read_faults) {
        SCOPED_TRACE(f.name);
        station s;
        write_file(s.list_path(), list_of({"KILO @ HUB1", "ECHO @ HUB2"}));
        ASSERT_TRUE(run(s).exited_with(0));
        std::string tree = read_file(s.tree_path());
        if (!f.root_held) tree[2] = '-';  // "K-LO"
        write_file(s.tree_path(), tree);
        const std::string list = list_of({"TANGO @ HUB1", "GOLF @ HUB3"});
        write_file(s.list_path(), list);

        run_result result = run_with_shim(s, f.setting);

        EXPECT_TRUE(result.exited_with(1)) << "status " << result.status;
        EXPECT_TRUE(
            ends_with(result.out, std::string(f.before) + "Cannot read KORVALD.HCB file.\r\n"))
            << shown(result.out);
        EXPECT_EQ(list, read_file(s.list_path()));
        EXPECT_EQ(tree, read_file(s.tree_path()));
    }
}

// The tree's length cannot be taken when it is opened: taken for 0, the
// next record would be written over the root.
TEST(HostFaults, TreeWhoseLengthCannotBeTakenIsNotOpened) {
    station s;
    write_file(s.list_path(), list_of({"KILO @ HUB1", "ECHO @ HUB2"}));
    ASSERT_TRUE(run(s).exited_with(0));
    const std::string tree = read_file(s.tree_path());
    const std::string list = list_of({"TANGO @ HUB1", "GOLF @ HUB3"});
    write_file(s.list_path(), list);

    run_result result = run_with_shim(s, "VELTRIM_FAIL_TREE_FSTAT=2");

    EXPECT_TRUE(result.exited_with(1)) << "status " << result.status;
    EXPECT_TRUE(ends_with(result.out, "\r\nCannot open KORVALD.HCB file.\r\n"))
        << shown(result.out);
    EXPECT_EQ(tree, read_file(s.tree_path()));
    EXPECT_EQ(list, read_file(s.list_path()));
}

std::vector<std::string> entries(uint32_t first, uint32_t count) {
    std::vector<std::string> calls = numbered_calls(first + count);
    std::vector<std::string> lines;
    for (uint32_t i = first; i < first + count; ++i) lines.push_back(calls[i] + " @ HUB1");
    return lines;
}

std::vector<std::string> calls_of(std::vector<std::string> lines) {
    for (std::string& line : lines) line = line.substr(0, 5);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The tree's writes are gathered: new records go out in one block (without
// the links between its records), then the writes into records on disk,
// the block's own links among them.  A block that cannot be written whole
// is cut back and written again record by record, each before its link:
// with the one fault gone, the run completes, and the tree holds every
// entry and no unlinked record.  When a write of links fails at the sync,
// or the block's rest cannot be cut back off the file before the writes
// record by record, the run stops with the tree's message and keeps the
// list, and the tree holds no link to a record that is not there.  Either
// way a new run leaves the whole tree.
struct tree_write_fault {
    const char* name;
    std::vector<std::string> settings;
    uint32_t old_entries;  // merged by a first run, so that links go to records on disk
    bool completes;
};

const tree_write_fault tree_write_faults[] = {
    {"block cut short, then its rest refused", {"VELTRIM_SHORT_TREE_PWRITE=1"}, 0, true},
    {"block refused", {"VELTRIM_FAIL_TREE_PWRITE=1"}, 0, true},
    {"block cut short into an old tree", {"VELTRIM_SHORT_TREE_PWRITE=1"}, 300, true},
    {"block refused into an old tree", {"VELTRIM_FAIL_TREE_PWRITE=1"}, 300, true},
    {"links to the block refused at the sync", {"VELTRIM_FAIL_TREE_PWRITE=2"}, 300, false},
    {"block cut short into an old tree, the cut back refused",
     {"VELTRIM_SHORT_TREE_PWRITE=1", "VELTRIM_FAIL_TREE_FTRUNCATE=1"},
     300,
     false},
};

TEST(HostFaults, FailedTreeWriteLeavesNoLinkToNothing) {
    for (const tree_write_fault& f : tree_write_faults) {
        SCOPED_TRACE(f.name);
        station s;
        std::vector<std::string> old_lines = entries(0, f.old_entries);
        if (f.old_entries > 0) {
            write_file(s.list_path(), list_of(old_lines));
            ASSERT_TRUE(run(s).exited_with(0));
        }
        // Every second callsign is new, between the old ones.
        std::vector<std::string> lines;
        for (const std::string& line : entries(0, 2 * f.old_entries + 400))
            if (std::find(old_lines.begin(), old_lines.end(), line) == old_lines.end())
                lines.push_back(line);
        write_file(s.list_path(), list_of(lines));
        std::vector<std::string> all = old_lines;
        all.insert(all.end(), lines.begin(), lines.end());

        run_result result = run_with_shim(s, f.settings);

        std::string tree = read_file(s.tree_path());
        tree_walk walk = walk_tree(tree);
        ASSERT_TRUE(walk.sound);
        if (f.completes) {
            EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
            EXPECT_FALSE(exists(s.list_path()));
            EXPECT_EQ(calls_of(all), walk.calls);
            EXPECT_EQ(all.size() * 23, tree.size()) << "records left unlinked";
            continue;
        }
        EXPECT_TRUE(result.exited_with(1)) << "status " << result.status;
        EXPECT_TRUE(ends_with(result.out, "\r\nCannot write KORVALD.HCB file.\r\n"))
            << shown(result.out);
        EXPECT_EQ(list_of(after_passes(lines, 3)), file_bytes(s.list_path()));
        EXPECT_EQ(calls_of(old_lines), walk.calls);

        run_result again = run(s);
        EXPECT_TRUE(again.exited_with(0));
        EXPECT_EQ(calls_of(all), walk_tree(read_file(s.tree_path())).calls);
    }
}

// A kill stops a long write at a page boundary, so a block of new records
// may reach the file in part.  Whichever of the block's writes it cuts, the
// tree holds no link past its end, and a new run completes it.
TEST(HostFaults, KillInsideABlockWriteLeavesNoLinkPastTheEnd) {
    for (uint32_t old_entries : {0u, 300u}) {
        for (const char* nth : {"VELTRIM_SHORT_TREE_PWRITE=1", "VELTRIM_SHORT_TREE_PWRITE=2"}) {
            SCOPED_TRACE(std::string(nth) + " over " + std::to_string(old_entries) + " records");
            station s;
            std::vector<std::string> old_lines = entries(0, old_entries);
            if (old_entries > 0) {
                write_file(s.list_path(), list_of(old_lines));
                ASSERT_TRUE(run(s).exited_with(0));
            }
            std::vector<std::string> lines = entries(old_entries, 2000);
            write_file(s.list_path(), list_of(lines));

            run_options killed;
            killed.preload = FAULT_SHIM_PATH;
            killed.env = {nth, "VELTRIM_SHORT_THEN_KILL=1"};
            run_result result = run_veltrim(s, killed);

            EXPECT_FALSE(result.exited) << "the run was not killed";
            EXPECT_EQ(list_of(after_passes(lines, 3)), read_file(s.list_path()));
            tree_walk walk = walk_tree(read_file(s.tree_path()));
            EXPECT_TRUE(walk.sound) << "a link leads past the end";
            std::vector<std::string> all = old_lines;
            all.insert(all.end(), lines.begin(), lines.end());
            std::vector<std::string> old_calls = calls_of(old_lines), all_calls = calls_of(all);
            EXPECT_TRUE(std::includes(walk.calls.begin(), walk.calls.end(), old_calls.begin(),
                                      old_calls.end()));
            EXPECT_TRUE(std::includes(all_calls.begin(), all_calls.end(), walk.calls.begin(),
                                      walk.calls.end()));
            run_result again = run(s);
            EXPECT_TRUE(again.exited_with(0));
            EXPECT_EQ(calls_of(all), walk_tree(read_file(s.tree_path())).calls);
        }
    }
}

// The new list must carry the list's mode; when it cannot, the list stays.
TEST(HostFaults, RefusedModeKeepsTheList) {
    station s;
    const std::string list = list_of({"KILO @ HUB1", "ECHO @ HUB2"});
    write_file(s.list_path(), list, 0640);

    run_result result = run_with_shim(s, "VELTRIM_FAIL_FCHMOD=1");

    EXPECT_TRUE(result.exited_with(1)) << "status " << result.status;
    EXPECT_TRUE(ends_with(result.out, "  Line 2\rCannot write KORVALD.HBB file.\r\n"))
        << shown(result.out);
    EXPECT_EQ(list, read_file(s.list_path()));
    EXPECT_EQ(0640u, file_mode(s.list_path()) & 07777);
    EXPECT_EQ(std::vector<std::string>{"KORVALD.HBB"}, names_in(s.system));
}

// A new tree's name must be on disk before the list goes: SYSTEM is synced
// after the tree is created and before the list is deleted, for a tree of
// one record (its root alone, no log of writes into records on disk) as
// for one of two.
TEST(HostFaults, NewTreeIsInItsDirectoryBeforeTheListIsDeleted) {
    if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace";
    const std::vector<std::vector<std::string>> lists = {{"KILO @ HUB1"},
                                                         {"KILO @ HUB1", "ECHO @ HUB2"}};
    for (const std::vector<std::string>& lines : lists) {
        SCOPED_TRACE(std::to_string(lines.size()) + " lines");
        station s;
        write_file(s.list_path(), list_of(lines));
        std::string log = s.base + "/calls.log";
        run_options options;
        options.prefix = {
            "strace", "-f", "-y", "-o", log, "-e", "trace=openat,fsync,unlink,unlinkat"};

        run_result result = run_veltrim(s, options);

        ASSERT_TRUE(result.exited_with(0)) << result.err;
        std::ifstream calls(log);
        bool created = false, synced = false, deleted = false;
        for (std::string line; std::getline(calls, line);) {
            if (line.find("KORVALD.HCB") != std::string::npos &&
                line.find("O_CREAT") != std::string::npos && line.find("= -1") == std::string::npos)
                created = true;
            if (created && !deleted && line.find("fsync(") != std::string::npos &&
                line.find("/SYSTEM>") != std::string::npos && line.find("= 0") != std::string::npos)
                synced = true;
            if (line.find("unlink") != std::string::npos &&
                line.find("KORVALD.HBB") != std::string::npos)
                deleted = true;
        }
        EXPECT_TRUE(created);
        EXPECT_TRUE(deleted);
        EXPECT_TRUE(synced)
            << "SYSTEM not synced between the tree's creation and the list's deletion";
        EXPECT_EQ(std::vector<std::string>{"KORVALD.HCB"}, names_in(s.system));
    }
}

// hcbtool's output that does not reach a full disk is an I/O failure (exit 6).
TEST(HostFaults, HcbtoolOutputToAFullDiskFails) {
    station s;
    write_file(s.list_path(), list_of({"KILO @ HUB1", "ECHO @ HUB2"}));
    ASSERT_TRUE(run(s).exited_with(0));
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{"--help"},
                                               {"list", "--help"},
                                               {"list", s.tree_path()},
                                               {"check", s.tree_path()},
                                               {"stats", s.tree_path()},
                                               {"get", s.tree_path(), "KILO"}}) {
        run_options options;
        options.prefix = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
        options.program = HCBTOOL_PATH;
        options.args = args;

        run_result result = run_veltrim(s, options);

        EXPECT_TRUE(result.exited_with(6))
            << args[0] << " " << args.back() << ": status " << result.status;
        EXPECT_NE(std::string::npos, result.err.find("standard output")) << result.err;
    }
}

// A rebuild whose report cannot reach standard output does not replace
// the tree: the report goes out before the rename, and exit 6 says that
// nothing changed.
TEST(HostFaults, RebuildReportToAFullDiskChangesNothing) {
    station s;
    write_file(s.list_path(), list_of({"KILO @ HUB1", "ECHO @ HUB2", "GOLF @ HUB3"}));
    ASSERT_TRUE(run(s).exited_with(0));
    const std::string tree = read_file(s.tree_path());
    run_options options;
    options.prefix = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
    options.program = HCBTOOL_PATH;
    options.args = {"rebuild", s.tree_path()};

    run_result result = run_veltrim(s, options);

    EXPECT_TRUE(result.exited_with(6)) << "status " << result.status;
    EXPECT_NE(std::string::npos, result.err.find("standard output: No space left on device; "
                                                 "nothing changed"))
        << result.err;
    EXPECT_EQ(tree, read_file(s.tree_path()));
    EXPECT_EQ(std::vector<std::string>{"KORVALD.HCB"}, names_in(s.system));
}

// A small stack limit (ulimit -s 64) is enough for a whole run over a list
// longer than the passes' 64 KiB buffers: none of those is on the stack.
TEST(HostFaults, SmallStackLimitIsEnough) {
    if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no prlimit";
    station s;
    const std::string list = list_of(numbered_entries(8000));
    ASSERT_GT(list.size(), 65536u);
    write_file(s.list_path(), list);
    run_options options;
    options.prefix = {"/usr/bin/prlimit", "--stack=65536", "--"};

    run_result result = run_veltrim(s, options);

    EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
    EXPECT_TRUE(ends_with(result.out, "\r\n\r\nDone, 8000 record written\r\n\r\n"))
        << shown(result.out.substr(result.out.size() > 200 ? result.out.size() - 200 : 0));
    EXPECT_FALSE(exists(s.list_path()));
}

// Under a file size limit (ulimit -f) no program dies of SIGXFSZ: veltrim
// takes the limit for the tree's (platform::tree_length_limit) and stops at
// the first new record that would pass it, saying the tree is full, and
// keeps the list; a rebuild's write past it fails with EFBIG as on a full
// disk: it names the file beside the tree, changes nothing and leaves
// nothing beside it.
TEST(HostFaults, FileSizeLimitIsAFailedWrite) {
    if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no prlimit";
    const std::vector<std::string> limited = {"/usr/bin/prlimit", "--fsize=40000", "--"};
    station s;
    const std::string list = list_of(numbered_entries(2000));
    ASSERT_LT(list.size(), 40000u);  // the passes fit, the tree of 46,000 bytes does not
    write_file(s.list_path(), list);
    run_options options;
    options.prefix = limited;

    run_result limited_run = run_veltrim(s, options);

    EXPECT_TRUE(limited_run.exited_with(1)) << "status " << limited_run.status;
    EXPECT_TRUE(ends_with(limited_run.out, "\r\nKORVALD.HCB file is full.\r\n"))
        << shown(limited_run.out);
    EXPECT_EQ(sorted_lines(list), sorted_lines(read_file(s.list_path())));

    station big;
    write_file(big.list_path(), list);
    ASSERT_TRUE(run(big).exited_with(0));
    const std::string tree = read_file(big.tree_path());
    run_options rebuild;
    rebuild.prefix = limited;
    rebuild.program = HCBTOOL_PATH;
    rebuild.args = {"rebuild", big.tree_path()};

    run_result rebuilt = run_veltrim(big, rebuild);

    EXPECT_TRUE(rebuilt.exited_with(6)) << "status " << rebuilt.status;
    EXPECT_NE(std::string::npos, rebuilt.err.find("cannot write " + big.tree_path() +
                                                  ".rebuild: File too large; nothing changed"))
        << rebuilt.err;
    EXPECT_EQ(tree, read_file(big.tree_path()));
    EXPECT_EQ(std::vector<std::string>{"KORVALD.HCB"}, names_in(big.system));
}

// Too few file handles stop the run before anything changes: the list stays
// as it was and no tree is made.  With none beyond the station's lock, the
// tree cannot even be looked for (it is opened before the passes); with too
// few for the passes (the list and twelve buckets at once), the first pass
// stops.  With handles enough the run completes.
struct handle_limit {
    const char* name;
    const char* limit;    // descriptors the process may hold
    const char* message;  // the last line, or null for a completed run
};

TEST(HostFaults, TooFewFileHandlesChangeNothing) {
    const handle_limit limits[] = {
        {"one_beyond_the_standard_streams", "4", "Cannot open KORVALD.HCB file."},
        {"fewer_than_the_buckets", "10", "Unable to open temporary file."},
        {"enough", "64", nullptr},
    };
    for (const handle_limit& l : limits) {
        station s;
        const std::string list = list_of({"KILO @ HUB1", "ECHO @ HUB2"});
        write_file(s.list_path(), list);
        run_options options;
        options.prefix = {"prlimit", std::string("--nofile=") + l.limit, "--"};

        run_result result = run_veltrim(s, options);

        if (l.message == nullptr) {
            EXPECT_TRUE(result.exited_with(0)) << l.name << ": status " << result.status;
            EXPECT_EQ(std::vector<std::string>{"KORVALD.HCB"}, names_in(s.system)) << l.name;
            continue;
        }
        EXPECT_TRUE(result.exited_with(1)) << l.name << ": status " << result.status;
        EXPECT_TRUE(ends_with(result.out, std::string(l.message) + "\r\n"))
            << l.name << ": " << shown(result.out);
        EXPECT_EQ(list, read_file(s.list_path())) << l.name;
        EXPECT_EQ(std::vector<std::string>{"KORVALD.HBB"}, names_in(s.system)) << l.name;
        EXPECT_EQ(std::vector<std::string>{}, names_in(s.tmp)) << l.name;
    }
}

}  // namespace
