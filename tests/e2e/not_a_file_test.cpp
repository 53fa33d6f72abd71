// SPDX-License-Identifier: MIT
// Station files that are not files: a FIFO, a directory or a link to
// /dev/zero in the place of the list, the tree, drvprobe's memory image or
// hcbtool's file.  Each is refused at once as a file that cannot be opened;
// none may hang (the runs have a time limit) or be read as data.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "station.h"

namespace {

enum class kind { fifo, directory, device_link };

const char* name_of(kind k) {
    return k == kind::fifo ? "fifo" : k == kind::directory ? "directory" : "dev_zero_link";
}

void PrintTo(kind k, std::ostream* os) { *os << name_of(k); }

void make(kind k, const std::string& path) {
    int made = k == kind::fifo        ? mkfifo(path.c_str(), 0644)
               : k == kind::directory ? mkdir(path.c_str(), 0755)
                                      : symlink("/dev/zero", path.c_str());
    ASSERT_EQ(0, made) << path;
}

bool still_there(kind k, const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) return false;
    return k == kind::fifo        ? S_ISFIFO(status.st_mode)
           : k == kind::directory ? S_ISDIR(status.st_mode)
                                  : S_ISLNK(status.st_mode);
}

std::string expected(const std::string& name, const char* file) {
    return read_file(std::string(CASES_DIR) + "/" + name + "/" + file);
}

// A run that waits on a FIFO or a device has hung long before this.
constexpr unsigned hang_seconds = 20;

class NotAFile : public testing::TestWithParam<kind> {};

TEST_P(NotAFile, AsTheListIsRefusedInPassOne) {
    station s;
    make(GetParam(), s.list_path());

    run_result result = run(s, "", {}, {}, hang_seconds);

    ASSERT_FALSE(result.hung);
    EXPECT_TRUE(result.exited_with(1)) << "status " << result.status;
    EXPECT_EQ(shown(expected("no_list", "out")), shown(result.out));
    EXPECT_TRUE(still_there(GetParam(), s.list_path()));
    EXPECT_EQ(std::vector<std::string>{"KORVALD.HBB"}, names_in(s.system));
    EXPECT_TRUE(names_in(s.tmp).empty());
}

TEST_P(NotAFile, AsTheTreeIsRefusedAndTheListKept) {
    station s;
    write_file(s.list_path(), expected("order_30_tree_dir", "list"));
    make(GetParam(), s.tree_path());

    run_result result = run(s, "", {}, {}, hang_seconds);

    ASSERT_FALSE(result.hung);
    EXPECT_TRUE(result.exited_with(1)) << "status " << result.status;
    EXPECT_EQ(shown(expected("order_30_tree_dir", "out")), shown(result.out));
    EXPECT_EQ(expected("order_30_tree_dir", "list.after"), read_file(s.list_path()));
    EXPECT_TRUE(still_there(GetParam(), s.tree_path()));
}

TEST_P(NotAFile, AsTheMemoryImageFindsNoDriver) {
    station s;
    std::string image = s.base + "/memory.img";
    make(GetParam(), image);

    run_result result =
        run(s, DRVPROBE_PATH, {"0", "96"}, {"DRVPROBE_IMAGE=" + image}, hang_seconds);

    ASSERT_FALSE(result.hung);
    EXPECT_TRUE(result.exited_with(1)) << "status " << result.status;
    EXPECT_EQ("", result.out + result.err);
}

TEST_P(NotAFile, AsHcbtoolsFileIsAFileError) {
    station s;
    make(GetParam(), s.tree_path());
    for (const char* command : {"list", "get", "check", "stats"}) {
        std::vector<std::string> args = {command, s.tree_path()};
        if (std::string(command) == "get") args.push_back("KILO");

        run_result result = run(s, HCBTOOL_PATH, args, {}, hang_seconds);

        ASSERT_FALSE(result.hung) << command;
        EXPECT_TRUE(result.exited_with(6)) << command << ": status " << result.status;
        EXPECT_EQ("", result.out) << command;
        EXPECT_NE(std::string::npos, result.err.find(s.tree_path())) << command;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAFile,
                         testing::Values(kind::fifo, kind::directory, kind::device_link),
                         [](const testing::TestParamInfo<kind>& info) {
                             return std::string(name_of(info.param));
                         });

}  // namespace
