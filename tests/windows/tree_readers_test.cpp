// SPDX-License-Identifier: MIT
// hcbtool's readers and a run on Windows, under Wine: readers hold the
// tree file's lock range shared (hold_tree.exe takes it as hcbtool's
// reading commands do), so that two of them hold it at once and a
// rebuild's exclusive hold is refused meanwhile; veltrim.exe waits up to
// five seconds for them: once they let go the run completes, held past
// that the tree is in use and the run changes nothing.
#include <gtest/gtest.h>
#include <time.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "station.h"
#include "tree_bytes.h"
#include "waiting_program.h"

#ifndef WINE_HOLD_TREE
#error "WINE_HOLD_TREE must name the wrapper of hold_tree.exe"
#endif

namespace {

const char list[] = "KILO @ HUB1\r\nALFA @ HUB2\r\nZULU @ HUB3\r\n";
const char tree_in_system[] = "HOLD_TREE_PATH=SYSTEM\\KORVALD.HCB";

double seconds_now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::unique_ptr<waiting_program> holder(const station& s, const char* kind) {
    return std::make_unique<waiting_program>(
        WINE_HOLD_TREE, s.root,
        std::vector<std::string>{tree_in_system, std::string("HOLD_TREE_KIND=") + kind});
}

TEST(WindowsTreeReaders, ShareTheLockAndKeepARebuildOut) {
    station s;
    s.put_tree(chain(3, true));
    auto first = holder(s, "shared");
    ASSERT_TRUE(first->wait_for("\r\n")) << shown(first->out);
    auto second = holder(s, "shared");
    ASSERT_TRUE(second->wait_for("\r\n")) << shown(second->out);
    auto rebuild = holder(s, "exclusive");
    ASSERT_TRUE(rebuild->wait_for("\r\n")) << shown(rebuild->out);
    EXPECT_EQ("held\r\n", first->out);
    EXPECT_EQ("held\r\n", second->out);
    EXPECT_EQ("refused\r\n", rebuild->out);
    EXPECT_TRUE(first->finish());
    EXPECT_TRUE(second->finish());
    EXPECT_TRUE(rebuild->finish());
}

struct readers_case {
    const char* name;
    int readers;
    bool let_go;  // three seconds into the run; otherwise after its end
};

void PrintTo(const readers_case& c, std::ostream* out) { *out << c.name; }

class WindowsRunBesideReaders : public testing::TestWithParam<readers_case> {};

TEST_P(WindowsRunBesideReaders, WaitsForThemThenCompletesOrLeavesAllAsItWas) {
    const readers_case& c = GetParam();
    station s;
    s.put_list(list);
    const std::string tree = chain(3, true);
    s.put_tree(tree);
    std::vector<std::unique_ptr<waiting_program>> readers;
    for (int k = 0; k < c.readers; ++k) {
        readers.push_back(holder(s, "shared"));
        ASSERT_TRUE(readers.back()->wait_for("held\r\n")) << shown(readers.back()->out);
    }
    run_result result;
    double start = seconds_now();
    std::thread run([&] { result = run_veltrim(s); });
    if (c.let_go) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        for (auto& reader : readers) EXPECT_TRUE(reader->finish());
    }
    run.join();
    double took = seconds_now() - start;
    for (auto& reader : readers) EXPECT_TRUE(reader->finish());

    if (c.let_go) {
        EXPECT_TRUE(result.exited_with(0)) << shown(result.out);
        const std::string done = "Done, 3 record written\r\n\r\n";
        EXPECT_NE(std::string::npos, result.out.find(done)) << shown(result.out);
        EXPECT_EQ(std::vector<std::string>{"KORVALD.HCB"}, names_in(s.system));
        EXPECT_EQ(6u * 23, read_file(s.tree_path()).size());
        return;
    }
    EXPECT_TRUE(result.exited_with(1)) << shown(result.out);
    const std::string in_use = "KORVALD.HCB file is in use.\r\n";
    ASSERT_GE(result.out.size(), in_use.size());
    EXPECT_EQ(in_use, result.out.substr(result.out.size() - in_use.size()));
    EXPECT_GE(took, 4.9) << "gave up before five seconds";
    EXPECT_EQ(sorted_lines(list), sorted_lines(read_file(s.list_path())));
    EXPECT_EQ(tree, read_file(s.tree_path()));
    EXPECT_EQ((std::vector<std::string>{"KORVALD.HBB", "KORVALD.HCB"}), names_in(s.system));
}

INSTANTIATE_TEST_SUITE_P(Readers, WindowsRunBesideReaders,
                         testing::Values(readers_case{"one_reader_lets_go", 1, true},
                                         readers_case{"two_readers_let_go", 2, true},
                                         readers_case{"two_readers_hold_on", 2, false}),
                         [](const testing::TestParamInfo<readers_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
