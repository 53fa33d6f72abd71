// SPDX-License-Identifier: MIT
// The station's lock on Windows, under Wine: what holds the SYSTEM
// directory open (a program whose current directory it is) does not keep a
// run out; a run holds the station against a second run and against
// hcbtool's rebuild, whatever path names the directory; and a rebuild of a
// tree in the current directory is not refused by its own process.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "station.h"
#include "tree_bytes.h"
#include "waiting_program.h"

#ifndef WINE_VELTRIM
#error "WINE_VELTRIM and WINE_HCBTOOL must name the wrappers of the .exe files"
#endif

namespace {

const std::string heading =
    "VELTRIM v1.00, by ARNSEM\r\nConvert old HBB to the new HCB format.\r\n\r\n"
    "Do you want to continue?\r\nPress a Y to continue, any other key to exit.\r\n";
const std::string in_use = heading + "KORVALD.HBB file is in use.\r\n";
const char short_list[] = "KILO @ HUB1\r\nALFA @ HUB2\r\nZULU @ HUB3\r\n";

// A list long enough that a run stopped by a full output pipe (some
// 128 KiB of progress text) is still in its first pass.
std::string long_list() {
    std::string list;
    for (int i = 0; i < 30000; ++i) list += "C" + std::to_string(100000 + i) + " @ HUB\r\n";
    return list;
}

run_result hcbtool(const station& s, const std::vector<std::string>& args,
                   const std::string& dir = "") {
    run_options options;
    options.program = WINE_HCBTOOL;
    options.args = args;
    if (dir.empty()) return run_veltrim(s, options);
    // The runner starts programs in the station's root: a shell moves on.
    options.program = "/bin/sh";
    options.args = {"-c", "cd \"$0\" && exec \"$@\"", dir, WINE_HCBTOOL};
    options.args.insert(options.args.end(), args.begin(), args.end());
    return run_veltrim(s, options);
}

TEST(WindowsStationLock, AProgramInSystemDoesNotKeepARunOut) {
    station s;
    s.put_list(short_list);
    // veltrim.exe itself, started in SYSTEM and left at its prompt.
    waiting_program resident(WINE_VELTRIM, s.system);
    ASSERT_TRUE(resident.wait_for(heading)) << shown(resident.out);

    run_result run = run_veltrim(s);
    EXPECT_TRUE(run.exited_with(0)) << shown(run.out);
    EXPECT_EQ((std::vector<std::string>{"KORVALD.HCB"}), names_in(s.system));
    EXPECT_TRUE(resident.finish());
}

// While a first run is held up in its first pass (its output not read),
// a second run, a rebuild of its tree by any name of the station and a
// check are refused and change nothing: the run opens and locks its tree
// before the passes.  Once it has ended, they go ahead.
TEST(WindowsStationLock, ARunHoldsTheStationAgainstOthers) {
    station s;
    const std::string list = long_list();
    s.put_list(list);
    s.put_tree(chain(3, true));
    struct attempt {
        const char* what;
        run_result result;
    };
    std::vector<attempt> attempts;
    run_options first;
    first.pause_at = "  Pass number 1\r\n";
    first.at_pause = [&] {
        attempts.push_back({"a second run", run_veltrim(s)});
        attempts.push_back({"a rebuild", hcbtool(s, {"rebuild", "SYSTEM\\KORVALD.HCB"})});
        attempts.push_back(
            {"a rebuild by another name", hcbtool(s, {"rebuild", "system\\.\\korvald.hcb"})});
        attempts.push_back({"a check", hcbtool(s, {"check", "SYSTEM\\KORVALD.HCB"})});
    };
    run_result held = run_veltrim(s, first);
    ASSERT_EQ(4u, attempts.size());
    EXPECT_EQ(in_use, attempts[0].result.out);
    EXPECT_TRUE(attempts[0].result.exited_with(1));
    for (size_t i = 1; i < 4; ++i) {
        SCOPED_TRACE(attempts[i].what);
        EXPECT_TRUE(attempts[i].result.exited_with(7)) << shown(attempts[i].result.err);
        EXPECT_NE(std::string::npos, attempts[i].result.err.find("in use"))
            << shown(attempts[i].result.err);
    }
    ASSERT_TRUE(held.exited_with(0)) << shown(held.out.substr(held.out.size() - 200));
    EXPECT_EQ((std::vector<std::string>{"KORVALD.HCB"}), names_in(s.system));

    s.put_list(short_list);
    EXPECT_TRUE(run_veltrim(s).exited_with(0));
    EXPECT_TRUE(hcbtool(s, {"rebuild", "SYSTEM\\KORVALD.HCB"}).exited_with(0));
    EXPECT_TRUE(hcbtool(s, {"check", "SYSTEM\\KORVALD.HCB"}).exited_with(0));
}

// Reading commands hold the lock exclusive, but only for their read, and
// wait a moment for one another: none of several at once is turned away.
TEST(WindowsStationLock, ReadersAtOnceAllGetTheirTurn) {
    station s;
    s.put_tree(chain(5000, true));
    std::vector<run_result> results(4);
    std::vector<std::thread> readers;
    for (run_result& result : results) {
        readers.emplace_back([&s, &result] {
            result = hcbtool(s, {"stats", "SYSTEM\\KORVALD.HCB"});
        });
    }
    for (std::thread& reader : readers) reader.join();
    for (const run_result& result : results) {
        EXPECT_TRUE(result.exited_with(0)) << shown(result.err);
    }
}

TEST(WindowsStationLock, RebuildOfATreeInTheCurrentDirectory) {
    station s;
    const std::string tree = chain(7, true);
    s.put_tree(tree);
    run_result rebuilt = hcbtool(s, {"rebuild", "KORVALD.HCB"}, s.system);
    EXPECT_TRUE(rebuilt.exited_with(0)) << shown(rebuilt.err);
    run_result checked = hcbtool(s, {"check", "KORVALD.HCB"}, s.system);
    EXPECT_TRUE(checked.exited_with(0)) << shown(checked.out) << shown(checked.err);
    // The chain of seven, balanced: three levels, no longer seven.
    EXPECT_EQ(tree.size(), read_file(s.tree_path()).size());
    EXPECT_NE(tree, read_file(s.tree_path()));
}

}  // namespace
