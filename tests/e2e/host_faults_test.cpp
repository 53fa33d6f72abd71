// Faults of the host under a real run that a healthy disk never shows: the
// tree's mapping faulting under a read, the tree's length unknown, the
// list's mode refused, the order
// of a new tree's directory sync and the list's deletion, and hcbtool's
// output to a full disk.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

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

run_options y_run(const station& s) {
    run_options options;
    options.key = "Y";
    options.env = {"TMPDIR=" + s.tmp};
    return options;
}

run_result run_with_shim(const station& s, const std::string& setting) {
    run_options options = y_run(s);
    options.program = PRELOADABLE_VELTRIM_PATH;
    options.env.push_back(std::string("LD_PRELOAD=") + FAULT_SHIM_PATH);
    options.env.push_back(setting);
    // Under the sanitizers their runtime cannot come first.
    const char* asan = getenv("ASAN_OPTIONS");
    options.env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                          ":verify_asan_link_order=0");
    return run_veltrim(s, options);
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The tree shrinks under its mapping, as an I/O error under a mapped page
// looks: the read fails, and the run stops as on any failed read.
TEST(HostFaults, FaultUnderTheMappedTreeIsAReadFailure) {
    station s;
    write_file(s.list_path(), list_of({"KILO @ HUB1", "ECHO @ HUB2"}));
    ASSERT_TRUE(run_veltrim(s, y_run(s)).exited_with(0));
    const std::string list = list_of({"TANGO @ HUB1", "GOLF @ HUB3"});
    write_file(s.list_path(), list);

    run_result result = run_with_shim(s, "VELTRIM_SHRINK_MAPPED=1");

    EXPECT_TRUE(result.exited_with(1)) << "status " << result.status;
    EXPECT_TRUE(ends_with(result.out, "\r  Line: 1\r\nCannot read KORVALD.HCB file.\r\n") ||
                ends_with(result.out, "\r  Line: 1Cannot read KORVALD.HCB file.\r\n"))
        << shown(result.out);
    EXPECT_EQ(list, read_file(s.list_path()));
}

// The tree's length cannot be taken when it is mapped: taken for 0, the
// next record would be written over the root.
TEST(HostFaults, TreeWhoseLengthCannotBeTakenIsNotOpened) {
    station s;
    write_file(s.list_path(), list_of({"KILO @ HUB1", "ECHO @ HUB2"}));
    ASSERT_TRUE(run_veltrim(s, y_run(s)).exited_with(0));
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
// after the tree is created and before the list is deleted.
TEST(HostFaults, NewTreeIsInItsDirectoryBeforeTheListIsDeleted) {
    if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace";
    station s;
    write_file(s.list_path(), list_of({"KILO @ HUB1", "ECHO @ HUB2"}));
    std::string log = s.base + "/calls.log";
    run_options options = y_run(s);
    options.prefix = {"strace", "-f", "-y", "-o", log, "-e", "trace=openat,fsync,unlink,unlinkat"};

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
    EXPECT_TRUE(synced) << "SYSTEM not synced between the tree's creation and the list's deletion";
}

// hcbtool's output that does not reach a full disk is a failure (exit 2).
TEST(HostFaults, HcbtoolOutputToAFullDiskFails) {
    station s;
    write_file(s.list_path(), list_of({"KILO @ HUB1", "ECHO @ HUB2"}));
    ASSERT_TRUE(run_veltrim(s, y_run(s)).exited_with(0));
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{"--help"},
                                               {"list", "--help"},
                                               {"list", s.tree_path()},
                                               {"check", s.tree_path()},
                                               {"stats", s.tree_path()},
                                               {"get", s.tree_path(), "KILO"}}) {
        run_options options = y_run(s);
        options.prefix = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
        options.program = HCBTOOL_PATH;
        options.args = args;

        run_result result = run_veltrim(s, options);

        EXPECT_TRUE(result.exited_with(2))
            << args[0] << " " << args.back() << ": status " << result.status;
        EXPECT_NE(std::string::npos, result.err.find("standard output")) << result.err;
    }
}

}  // namespace
