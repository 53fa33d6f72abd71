// SPDX-License-Identifier: MIT
// The table of open files and its clean-up policy, over a layer that only
// records its raw calls: what closing each kind of file does, what the end
// of a run does, a full table, and an end that breaks into a close (the DOS
// break handler, a POSIX signal) finishing that close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "open_files.h"

using open_files::file_role;

namespace {

std::vector<std::string> calls;

// When set, the next raw close ends the run from inside itself, as a break
// or a signal landing in the call would, and never returns.
bool end_inside_next_close = false;

struct run_ended {};

std::string name_of(const open_files::open_file& file) { return std::to_string(file.native); }

class OpenFiles : public testing::Test {
protected:
    void SetUp() override {
        open_files::forget_all();
        calls.clear();
        end_inside_next_close = false;
    }
};

}  // namespace

void file_layer::close_file(const open_files::open_file& file) {
    calls.push_back("close " + name_of(file));
    if (end_inside_next_close) {
        end_inside_next_close = false;
        open_files::end_run();
        throw run_ended{};
    }
}

void file_layer::remove_bucket(const open_files::open_file& file) {
    calls.push_back("remove bucket " + name_of(file) + " #" + std::to_string(file.tag));
}

void file_layer::remove_new_list(const open_files::open_file& file) {
    calls.push_back("remove new list " + name_of(file));
}

void file_layer::settle_list() { calls.push_back("settle"); }

TEST_F(OpenFiles, ClosingRemovesOnlyBucketsAndTheNewList) {
    struct role_case {
        file_role role;
        std::vector<std::string> expected;
    };
    const role_case cases[] = {
        {file_role::plain, {"close 7"}},
        {file_role::tree, {"close 7"}},
        {file_role::bucket, {"close 7", "remove bucket 7 #42"}},
        {file_role::new_list, {"close 7", "remove new list 7"}},
    };
    for (const role_case& c : cases) {
        calls.clear();
        platform::handle file = open_files::track(7, c.role, 42);
        ASSERT_NE(file, platform::no_handle);
        platform::close(file);
        EXPECT_EQ(calls, c.expected) << "role " << int(c.role);
        EXPECT_EQ(open_files::find(file), nullptr);
        platform::close(file);  // a second close finds nothing to do
        EXPECT_EQ(calls, c.expected) << "role " << int(c.role);
    }
}

TEST_F(OpenFiles, EndOfRunClosesEveryFileThenSettlesTheList) {
    platform::handle list = open_files::track(3, file_role::plain);
    platform::handle bucket = open_files::track(4, file_role::bucket, 5);
    open_files::track(6, file_role::new_list);
    platform::close(list);
    calls.clear();
    open_files::end_run();
    EXPECT_EQ(calls, (std::vector<std::string>{"close 4", "remove bucket 4 #5", "close 6",
                                               "remove new list 6", "settle"}));
    EXPECT_EQ(open_files::find(bucket), nullptr);
}

TEST_F(OpenFiles, ForgottenFileIsLeftToItsLayer) {
    platform::handle new_list = open_files::track(8, file_role::new_list);
    open_files::forget(new_list);  // the layer closed and renamed it itself
    open_files::end_run();
    EXPECT_EQ(calls, std::vector<std::string>{"settle"});
}

TEST_F(OpenFiles, FileThatFindsTheTableFullIsClosedAndRemoved) {
    for (int i = 0; i < open_files::table_size; ++i) {
        ASSERT_NE(open_files::track(100 + i, file_role::plain), platform::no_handle);
    }
    EXPECT_EQ(open_files::track(9, file_role::bucket, 1), platform::no_handle);
    EXPECT_EQ(calls, (std::vector<std::string>{"close 9", "remove bucket 9 #1"}));
}

TEST_F(OpenFiles, PositionsAreKeptPerHandleFromZero) {
    platform::handle a = open_files::track(1, file_role::plain);
    platform::handle b = open_files::track(2, file_role::tree);
    open_files::find(a)->position = 23;
    open_files::find(a)->written_to = 46;
    EXPECT_EQ(open_files::find(b)->position, 0u);
    EXPECT_EQ(open_files::find(b)->written_to, 0u);
    platform::close(a);
    platform::handle again = open_files::track(3, file_role::plain);
    EXPECT_EQ(open_files::find(again)->position, 0u);
    EXPECT_EQ(open_files::find(again)->written_to, 0u);
}

// A bucket stays in the table until its close is done: an end that breaks
// into the close closes it once more and removes it.
TEST_F(OpenFiles, EndInsideACloseFinishesThatFile) {
    platform::handle bucket = open_files::track(4, file_role::bucket, 12);
    open_files::track(5, file_role::new_list);
    end_inside_next_close = true;
    EXPECT_THROW(platform::close(bucket), run_ended);
    EXPECT_EQ(calls, (std::vector<std::string>{"close 4", "close 4", "remove bucket 4 #12",
                                               "close 5", "remove new list 5", "settle"}));
    EXPECT_EQ(open_files::find(bucket), nullptr);
}
