// SPDX-License-Identifier: MIT
// A signal that ends veltrim part-way through a pass, while the new list
// KORVALD.HBN is being written: the new list is removed, the list is left
// complete, and veltrim dies by that signal; one in the conversion writes
// nothing more.  SIGPIPE is ignored: the run goes on to its end.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "list_and_tree.h"
#include "station.h"

namespace {

using namespace e2e;

constexpr uint32_t line_count = 20000;

// The number of the first file-changing call made while the new list
// exists: the first write after the call that creates KORVALD.HBN (buckets
// are unnamed and are opened otherwise).
long first_write_into_new_list(const std::string& list) {
    station counted;
    write_file(counted.list_path(), list);
    run_options options;
    options.count_calls = true;
    run_result result = run_veltrim(counted, options);
    const std::vector<std::string>& names = result.call_names;
    auto created = std::find(names.begin(), names.end(), "open_create");
    auto written = std::find_if(created, names.end(), [](const std::string& name) {
        return name == "write" || name == "pwrite";
    });
    if (written == names.end()) throw std::runtime_error("the run made no new list");
    return long(written - names.begin()) + 1;
}

// Raises the signal inside veltrim right after that call, as a signal from
// outside would arrive at that moment.
run_result run_and_signal(const station& s, int sig, long at_call) {
    run_options options;
    options.kill_after_calls = at_call;
    options.kill_signal = sig;
    return run_veltrim(s, options);
}

class Signal : public testing::Test {
protected:
    void SetUp() override {
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
    }
};

TEST_F(Signal, DuringAPassRemovesTheNewListAndKeepsTheList) {
    const std::string list = list_of(numbered_entries(line_count));
    const long at_call = first_write_into_new_list(list);
    for (int sig : ending_signals()) {
        SCOPED_TRACE(strsignal(sig));
        station s;
        write_file(s.list_path(), list);

        run_result result = run_and_signal(s, sig, at_call);

        EXPECT_TRUE(WIFSIGNALED(result.status) && WTERMSIG(result.status) == sig)
            << "status " << result.status;
        EXPECT_EQ(std::vector<std::string>{"KORVALD.HBB"}, names_in(s.system));
        EXPECT_EQ(sorted_lines(list), sorted_lines(read_file(s.list_path())));
        EXPECT_TRUE(names_in(s.tmp).empty());
    }
}

// A signal during the conversion, however deep in the tree's writes it
// lands (raised inside a write, as one from outside may arrive there),
// writes nothing more: the store's gathered writes are dropped, never
// flushed from the handler, which could run in the middle of a flush.  The
// list stays complete and the next run merges it whole.  The conversion
// ends by deleting the list (its last unlink): a signal after that finds
// the tree whole and the list gone.  The calls are counted by a run of
// their own, so the samples follow the conversion however many calls it
// makes.
TEST_F(Signal, DuringTheConversionWritesNothingMore) {
    const std::string list = list_of(numbered_entries(line_count));
    std::vector<std::string> names;
    {
        station counted;
        write_file(counted.list_path(), list);
        run_options options;
        options.count_calls = true;
        names = run_veltrim(counted, options).call_names;
    }
    // The conversion's calls: those after the last pass's rename.
    long first = long(std::find(names.rbegin(), names.rend(), "rename").base() - names.begin()) + 1;
    long last = long(names.size());
    long deleted = long(std::find(names.rbegin(), names.rend(), "unlink").base() - names.begin());
    ASSERT_LT(first, deleted) << "the run made no call after its passes but the deletion";
    std::vector<long> points;
    for (long at = first; at < deleted; at += std::max(1L, (deleted - first) / 12))
        points.push_back(at);
    points.push_back(deleted);
    if (last != deleted) points.push_back(last);
    long tried = 0;
    for (long at : points) {
        SCOPED_TRACE("signal after call " + std::to_string(at) + " of " + std::to_string(last));
        station s;
        write_file(s.list_path(), list);
        run_options options;
        options.count_calls = true;
        options.kill_after_calls = at;
        options.kill_signal = SIGTERM;
        run_result result = run_veltrim(s, options);
        ++tried;
        EXPECT_TRUE(WIFSIGNALED(result.status) && WTERMSIG(result.status) == SIGTERM)
            << "status " << result.status;
        EXPECT_EQ(size_t(at), result.call_names.size()) << "files were changed after the signal";
        if (at >= deleted) {
            EXPECT_EQ(std::vector<std::string>{"KORVALD.HCB"}, names_in(s.system));
        } else {
            ASSERT_TRUE(exists(s.list_path())) << "the list is gone before the conversion's end";
            EXPECT_EQ(sorted_lines(list), sorted_lines(read_file(s.list_path())));
            run_result again = run_veltrim(s, run_options());
            EXPECT_TRUE(again.exited_with(0)) << "status " << again.status;
        }
        EXPECT_EQ(numbered_calls(line_count), walk_tree(read_file(s.tree_path())).calls);
    }
    EXPECT_GE(tried, 10);
}

// A console gone away (SIGPIPE) and the file size limit (SIGXFSZ, whose
// writes then fail with EFBIG) do not end a run.
TEST_F(Signal, PipeAndFileSizeAreIgnored) {
    const std::string list = list_of(numbered_entries(line_count));
    for (int sig : {SIGPIPE, SIGXFSZ}) {
        SCOPED_TRACE(strsignal(sig));
        station s;
        write_file(s.list_path(), list);

        run_result result = run_and_signal(s, sig, first_write_into_new_list(list));

        EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
        EXPECT_EQ(std::vector<std::string>{"KORVALD.HCB"}, names_in(s.system));
        EXPECT_EQ(numbered_calls(line_count), walk_tree(read_file(s.tree_path())).calls);
    }
}

// A station whose SYSTEM/KORVALD.HCB is a symlink to the tree elsewhere
// (a shared disk), stopped during a conversion that writes into the tree's
// records, so that the journal of those writes may be left: SIGTERM and
// SIGINT (the handler ends the run), SIGKILL (nothing ends it).  Every
// later run opens the tree as the stopped one did, completes, and loses
// nothing; the link stays a link, and no journal is left anywhere.
TEST_F(Signal, SymlinkedTreeStoppedWithAJournalLeftCompletesLaterRuns) {
    constexpr uint32_t pairs = 6000;
    const std::vector<std::string> calls = numbered_calls(2 * pairs);
    std::vector<std::string> first_half, second_half;
    for (uint32_t k = 0; k < 2 * pairs; ++k) {
        (k % 2 == 0 ? first_half : second_half).push_back(calls[k] + " @ HUB1");
    }
    std::string tree;
    std::vector<std::string> names;
    {
        station s;
        write_file(s.list_path(), list_of(first_half));
        ASSERT_TRUE(run(s).exited_with(0));
        tree = read_file(s.tree_path());
        write_file(s.list_path(), list_of(second_half));
        run_options options;
        options.count_calls = true;
        names = run_veltrim(s, options).call_names;
    }
    long first = long(std::find(names.rbegin(), names.rend(), "rename").base() - names.begin()) + 1;
    long last = long(names.size());
    ASSERT_LT(first, last);
    // Every call at the start and the end of the conversion, where the
    // journal is made, committed and removed; every 25th between.  Not the
    // last, the list's deletion, after which there is nothing to merge.
    std::vector<long> stops;
    for (long at = first; at < last; ++at) {
        if (at < first + 8 || at > last - 10 || (at - first) % 25 == 0) stops.push_back(at);
    }
    int journals_left = 0;
    for (int sig : {SIGTERM, SIGINT, SIGKILL}) {
        for (long at : stops) {
            SCOPED_TRACE(std::string(strsignal(sig)) + " after call " + std::to_string(at) +
                         " of " + std::to_string(last));
            station s;
            const std::string shared = s.base + "/shared";
            ASSERT_EQ(0, mkdir(shared.c_str(), 0755));
            write_file(shared + "/KORVALD.HCB", tree);
            ASSERT_EQ(0, symlink((shared + "/KORVALD.HCB").c_str(), s.tree_path().c_str()));
            write_file(s.list_path(), list_of(second_half));

            run_result stopped = run_and_signal(s, sig, at);
            ASSERT_TRUE(WIFSIGNALED(stopped.status)) << "status " << stopped.status;
            bool left = exists(s.system + "/KORVALD.HCJ") || exists(shared + "/KORVALD.HCJ");
            journals_left += left;

            run_result again = run(s);
            ASSERT_TRUE(again.exited_with(0)) << shown(again.out.substr(again.out.size() - 80));
            struct stat link;
            EXPECT_TRUE(lstat(s.tree_path().c_str(), &link) == 0 && S_ISLNK(link.st_mode));
            EXPECT_EQ(calls, walk_tree(read_file(shared + "/KORVALD.HCB")).calls);
            EXPECT_EQ(std::vector<std::string>{"KORVALD.HCB"}, names_in(s.system));
            EXPECT_EQ(std::vector<std::string>{"KORVALD.HCB"}, names_in(shared));
            write_file(s.list_path(), "ZZZ1 @ HUB2\r\n");
            EXPECT_TRUE(run(s).exited_with(0)) << "the run after it";
        }
    }
    EXPECT_GT(journals_left, 0) << "no stop left a journal";
    printf("[ figures  ] symlinked tree: %d of %zu stops left a journal\n", journals_left,
           3 * stops.size());
}

}  // namespace
