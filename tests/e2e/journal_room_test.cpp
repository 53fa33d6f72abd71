// SPDX-License-Identifier: MIT
// Whole runs around the tree's journal on a POSIX host: an update-only
// merge of a large tree on a disk with little room beyond the passes' (the
// journal is bounded, so it fits), and names under KORVALD.HCJ that cannot
// be a journal (a directory, a FIFO, a dangling symlink, a link to
// /dev/zero, a file the run may not read), which stop the run before
// anything is touched.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "grown_tree.h"
#include "list_and_tree.h"
#include "small_disk.h"
#include "station.h"

namespace {

using namespace e2e;

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

long pages(size_t bytes) { return long((bytes + 4095) / 4096 * 4096); }

// Six-character calls, distinct, in a shuffled order so that the grown tree
// is of a usual depth.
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

// Every BBS of a 100,000-record tree changed: the tree does not grow by a
// byte, and the journal's bound keeps the run within 1.5 MiB beyond what the
// tree, the list and the passes' new list take.
TEST(UpdateOnlyMerge, FitsANearlyFullDisk) {
    const uint32_t n = 100000;
    std::vector<std::string> calls = distinct_calls(n);
    std::vector<grown_entry> entries;
    std::vector<std::string> lines;
    for (const std::string& call : calls) {
        entries.push_back({0, call, "OLDHUB"});
        lines.push_back(call + " @ NEWHUB");
    }
    std::string tree = grown_tree(entries);
    std::string list = list_of(lines);

    station s(false);
    small_disk disk(s.root, std::to_string(pages(tree.size()) + 2 * pages(list.size()) +
                                           3 * 512 * 1024 + 4096));
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.why_not();
    ASSERT_EQ(0, mkdir(s.system.c_str(), 0755));
    write_file(s.tree_path(), tree);
    write_file(s.list_path(), list);

    run_options options;
    options.key = "Y";
    options.env = {"TMPDIR=" + s.tmp};
    run_result result = run_veltrim(s, options);

    ASSERT_FALSE(result.hung);
    EXPECT_TRUE(result.exited_with(0)) << shown(result.out.substr(result.out.size() - 120));
    EXPECT_TRUE(ends_with(result.out, "Done, 0 record written\r\n\r\n"));
    EXPECT_EQ(std::vector<std::string>{"KORVALD.HCB"}, names_in(s.system)) << "journal left";
    std::string after = read_file(s.tree_path());
    EXPECT_EQ(tree.size(), after.size()) << "an update-only merge grew the tree";
    tree_walk walk = walk_tree(after);
    ASSERT_TRUE(walk.sound);
    EXPECT_EQ(size_t(n), walk.calls.size());
    std::map<std::string, std::string> heads = record_heads(after);
    size_t changed = 0;
    for (const std::string& call : calls) {
        std::string head = heads[call];
        if (head.size() == 15 && head.compare(8, 7, std::string("NEWHUB\0", 7)) == 0) ++changed;
    }
    EXPECT_EQ(size_t(n), changed) << "records without their new BBS";
}

// ---- Names under KORVALD.HCJ that a case folder cannot hold -------------------------

const uid_t nobody = 65534;
const std::string heading =
    "VELTRIM v1.00, by ARNSEM\r\nConvert old HBB to the new HCB format.\r\n\r\n"
    "Do you want to continue?\r\nPress a Y to continue, any other key to exit.\r\n";

std::string expected(const std::string& folder, const char* file) {
    return read_file(std::string(CASES_DIR) + "/" + folder + "/" + file);
}

bool expected_has(const std::string& folder, const char* file) {
    return exists(std::string(CASES_DIR) + "/" + folder + "/" + file);
}

// What lies under a name, told apart far enough to see it changed: its
// kind, mode, owner, and its bytes or where it leads.
std::string what_lies_at(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) return "nothing";
    std::string kind = S_ISREG(status.st_mode)    ? "file " + shown(file_bytes(path))
                       : S_ISDIR(status.st_mode)  ? "directory"
                       : S_ISFIFO(status.st_mode) ? "fifo"
                                                  : "other";
    if (S_ISLNK(status.st_mode)) {
        char target[PATH_MAX];
        ssize_t length = readlink(path.c_str(), target, sizeof target);
        kind = "link to " + std::string(target, size_t(length < 0 ? 0 : length));
    }
    char facts[48];
    snprintf(facts, sizeof facts, " mode %04o owner %u", unsigned(status.st_mode & 07777),
             unsigned(status.st_uid));
    return kind + facts;
}

void owned_by_nobody(const std::string& path) {
    if (geteuid() == 0) ASSERT_EQ(0, lchown(path.c_str(), nobody, nobody)) << path;
}

struct odd_journal_case {
    const char* name;
    // The case folder whose list, tree and journal bytes the row starts from.
    const char* folder;
    // Puts what the row holds under the journal's name (journal: its path,
    // bytes: the folder's journal).
    std::function<void(const station&, const std::string& journal, const std::string& bytes)> make;
    bool needs_another_user;  // means nothing to a process that is that user
    // Stops before pass 1 with "Cannot write KORVALD.HCJ file.", nothing
    // touched; otherwise the run ends as the folder's own.
    bool unwritable;
};

void PrintTo(const odd_journal_case& c, std::ostream* out) { *out << c.name; }

const odd_journal_case odd_journal_cases[] = {
    {"directory", "journal_made",
     [](const station&, const std::string& j, const std::string&) {
         ASSERT_EQ(0, mkdir(j.c_str(), 0755));
     },
     false, true},
    {"fifo", "journal_made",
     [](const station&, const std::string& j, const std::string&) {
         ASSERT_EQ(0, mkfifo(j.c_str(), 0666));
     },
     false, true},
    {"dangling_symlink", "journal_made",
     [](const station& s, const std::string& j, const std::string&) {
         ASSERT_EQ(0, symlink((s.base + "/gone").c_str(), j.c_str()));
     },
     false, true},
    {"dev_zero_link", "journal_made",
     [](const station&, const std::string& j, const std::string&) {
         ASSERT_EQ(0, symlink("/dev/zero", j.c_str()));
     },
     false, true},
    {"unreadable", "journal_made",
     [](const station&, const std::string& j, const std::string& bytes) {
         write_file(j, bytes, 0000);
         owned_by_nobody(j);
     },
     true, true},
    {"another_users_private_file", "journal_made",
     [](const station&, const std::string& j, const std::string& bytes) {
         write_file(j, bytes, 0600);
     },
     true, true},
    {"read_only_genuine", "journal_made",
     [](const station&, const std::string& j, const std::string& bytes) {
         write_file(j, bytes, 0444);
         owned_by_nobody(j);
     },
     false, false},
    {"read_only_not_belonging", "journal_restored_backup",
     [](const station&, const std::string& j, const std::string& bytes) {
         write_file(j, bytes, 0444);
         owned_by_nobody(j);
     },
     false, false},
};

class OddJournal : public testing::TestWithParam<odd_journal_case> {};

// Run as an unprivileged user where this process is root (root reads and
// writes what its mode forbids), the station given to that user.
TEST_P(OddJournal, StopsBeforeAnythingIsTouchedOrEndsAsItsFolder) {
    const odd_journal_case& c = GetParam();
    bool root = geteuid() == 0;
    if (c.needs_another_user && !root) GTEST_SKIP() << "needs root to make another user's file";
    if (root && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
    station s;
    const std::string list = expected(c.folder, "list");
    const std::string tree = expected(c.folder, "tree");
    write_file(s.list_path(), list);
    write_file(s.tree_path(), tree);
    for (const std::string& path : {s.base, s.root, s.system, s.tmp, s.list_path(), s.tree_path()})
        owned_by_nobody(path);
    const std::string journal = s.system + "/KORVALD.HCJ";
    c.make(s, journal, expected(c.folder, "journal"));
    const std::string found = what_lies_at(journal);

    run_options options;
    options.timeout_seconds = 60;  // a run waiting on a FIFO has hung long before
    if (root)
        options.prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    run_result result = run_veltrim(s, options);

    ASSERT_FALSE(result.hung) << "the run waits on what lies under KORVALD.HCJ";
    EXPECT_EQ("", result.err);
    if (c.unwritable) {
        EXPECT_TRUE(result.exited_with(1)) << "status " << result.status;
        EXPECT_EQ(shown(heading + "Cannot write KORVALD.HCJ file.\r\n"), shown(result.out));
        EXPECT_EQ(list, read_file(s.list_path()));
        EXPECT_EQ(tree, read_file(s.tree_path()));
        EXPECT_EQ(found, what_lies_at(journal));
        EXPECT_FALSE(exists(s.base + "/gone")) << "a file made through the dangling link";
        EXPECT_TRUE(names_in(s.tmp).empty());
        return;
    }
    EXPECT_TRUE(result.exited_with(std::stoi(expected(c.folder, "rc"))))
        << "status " << result.status;
    EXPECT_EQ(shown(expected(c.folder, "out")), shown(result.out));
    EXPECT_EQ(expected_has(c.folder, "list.after") ? expected(c.folder, "list.after") : "",
              file_bytes(s.list_path()));
    EXPECT_EQ(expected_has(c.folder, "list.after"), exists(s.list_path()));
    EXPECT_EQ(expected(c.folder, expected_has(c.folder, "tree.after") ? "tree.after" : "tree"),
              read_file(s.tree_path()));
    EXPECT_EQ(expected_has(c.folder, "journal.after") ? found : "nothing", what_lies_at(journal));
}

INSTANTIATE_TEST_SUITE_P(Names, OddJournal, testing::ValuesIn(odd_journal_cases),
                         [](const testing::TestParamInfo<odd_journal_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
