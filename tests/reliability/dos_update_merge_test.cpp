// SPDX-License-Identifier: MIT
// An update-only merge on DOS, over the in-memory DOS with the tree store's
// sizes of VELTRIM.COM: every BBS of a 100,000-record tree changed, on a
// disk with room for the tree, the list, the passes' buckets and new list,
// and 64 KiB more: the run completes, the tree no longer, every call with
// its new BBS, and the journal never past its bound (64 KiB on DOS).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "console.h"
#include "dos_restart.h"
#include "fake_dos.h"
#include "grown_tree.h"
#include "layer.h"
#include "platform.h"
#include "tree_inspect.h"
#include "veltrim.h"

namespace {

struct process_end {
    int code;
};

}  // namespace

// The end of the process, as the DOS layer's own does it, less the return
// to DOS.
void platform::exit_process(int code) {
    flush_console();
    open_files::close_all();
    dos_layer::release_tree_memory();
    throw process_end{code};
}

namespace {

const std::string list_path = "SYSTEM\\KORVALD.HBB";
const std::string tree_path = "SYSTEM\\KORVALD.HCB";
const std::string journal_path = "SYSTEM\\KORVALD.HCJ";

int run() {
    try {
        platform::exit_process(veltrim_run());
    } catch (const process_end& end) {
        return end.code;
    }
    return -1;
}

// Six-character calls, distinct, shuffled so that the grown tree is of a
// usual depth.
std::vector<std::string> distinct_calls(uint32_t n) {
    std::vector<std::string> calls;
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (uint32_t k = 0; k < n; ++k) {
        std::string call = "C";
        for (uint32_t v = k, i = 0; i < 5; ++i, v /= 36) call += digits[v % 36];
        calls.push_back(call);
    }
    std::mt19937 random(24);
    std::shuffle(calls.begin(), calls.end(), random);
    return calls;
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(DosUpdateOnlyMerge, FitsADiskWithRoomForThePassesAnd64KiBMore) {
    const uint32_t n = 100000;
    std::vector<std::string> calls = distinct_calls(n);
    std::vector<grown_entry> entries;
    std::string list;
    for (const std::string& call : calls) {
        entries.push_back({0, call, "OLDHUB"});
        list += call + " @ NEWHUB\r\n";
    }
    const std::string tree = grown_tree(entries);

    fake_dos::restart_machine();
    fake_dos::reset();
    fake_dos::machine& m = fake_dos::current();
    m.input = "Y";
    m.files[list_path] = list;
    m.files[tree_path] = tree;
    // The tree's memory beyond the program's block, in extended memory.
    m.xms_driver = true;
    m.xms_free_kib = 8192;
    fake_dos::settle_disk();
    // The passes hold the list, its buckets and the new list at once (with
    // one list less they stop, the disk full).  The buckets are gone by the
    // merge, so the journal is held to its bound by its greatest length.
    m.disk_capacity = int64_t(tree.size() + 3 * list.size() + 64 * 1024);

    int code = run();

    EXPECT_EQ(0, code) << m.console.substr(m.console.size() -
                                           std::min<size_t>(200, m.console.size()));
    EXPECT_TRUE(ends_with(m.console, "Done, 0 record written\r\n\r\n"));
    EXPECT_EQ(std::vector<std::string>{"KORVALD.HCB"}, fake_dos::system_files()) << "files left";
    EXPECT_LE(m.longest[journal_path], 64u * 1024u) << "the journal outgrew its bound";
    const std::string& after = m.files[tree_path];
    EXPECT_EQ(tree.size(), after.size()) << "an update-only merge grew the tree";
    std::map<std::string, tree_entry> before;
    std::vector<list_model::entry> merged;
    for (const std::string& call : calls) {
        before[call] = tree_entry{0, "OLDHUB"};
        merged.push_back({call, "NEWHUB"});
    }
    tree_view view = inspect_tree_bytes(after);
    EXPECT_EQ(size_t(n), view.records.size());
    EXPECT_EQ("", final_tree_fault(view, before, merged));
}

}  // namespace
