// A signal that ends veltrim part-way through a pass, while the new list
// KORVALD.HBN is being written: the new list is removed, the list is left
// complete, and veltrim dies by that signal.  SIGPIPE is ignored: the run
// goes on to its end.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "list_and_tree.h"
#include "station.h"

namespace {

using namespace e2e;

constexpr uint32_t line_count = 20000;

std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Sends the signal as soon as the new list exists.
run_result run_and_signal(const station& s, int sig) {
    std::string new_list = s.system + "/KORVALD.HBN";
    std::thread watcher;
    std::atomic<bool> sent{false};
    run_options options;
    options.key = "Y";
    options.env = {"TMPDIR=" + s.tmp};
    options.at_start = [&](pid_t child) {
        watcher = std::thread([&, child] {
            struct stat status;
            for (int i = 0; i < 2000000 && !sent; ++i) {
                if (lstat(new_list.c_str(), &status) == 0) {
                    kill(child, sig);
                    sent = true;
                }
            }
        });
    };
    run_result result = run_veltrim(s, options);
    sent = true;  // stops a watcher that never saw the file
    watcher.join();
    return result;
}

class Signal : public testing::Test {
protected:
    void SetUp() override {
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
    }
};

TEST_F(Signal, DuringAPassRemovesTheNewListAndKeepsTheList) {
    std::vector<std::string> lines;
    for (const std::string& call : numbered_calls(line_count)) lines.push_back(call + " @ HUB1");
    const std::string list = list_of(lines);
    for (int sig :
         {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
          SIGXFSZ, SIGPWR, SIGSTKFLT, SIGIO, SIGSYS, SIGTRAP, SIGABRT, SIGRTMIN, SIGRTMAX}) {
        SCOPED_TRACE(strsignal(sig));
        station s;
        write_file(s.list_path(), list);

        run_result result = run_and_signal(s, sig);

        EXPECT_TRUE(WIFSIGNALED(result.status) && WTERMSIG(result.status) == sig)
            << "status " << result.status;
        EXPECT_EQ(std::vector<std::string>{"KORVALD.HBB"}, names_in(s.system));
        EXPECT_EQ(sorted_lines(list), sorted_lines(read_file(s.list_path())));
        EXPECT_TRUE(names_in(s.tmp).empty());
    }
}

TEST_F(Signal, PipeIsIgnored) {
    station s;
    std::vector<std::string> lines;
    for (const std::string& call : numbered_calls(line_count)) lines.push_back(call + " @ HUB1");
    write_file(s.list_path(), list_of(lines));

    run_result result = run_and_signal(s, SIGPIPE);

    EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
    EXPECT_EQ(std::vector<std::string>{"KORVALD.HCB"}, names_in(s.system));
    EXPECT_EQ(numbered_calls(line_count), walk_tree(read_file(s.tree_path())).calls);
}

}  // namespace
