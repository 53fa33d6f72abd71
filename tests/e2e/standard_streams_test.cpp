// SPDX-License-Identifier: MIT
// The three programs started with a standard stream closed, as a cron job
// or a careless wrapper starts them: no file they open may take the closed
// stream's number, so the list and the tree come out exactly as with every
// stream open, and the exit code is the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "list_and_tree.h"
#include "station.h"

namespace {

using namespace e2e;

const std::string heading =
    "VELTRIM v1.00, by ARNSEM\r\nConvert old HBB to the new HCB format.\r\n\r\n"
    "Do you want to continue?\r\nPress a Y to continue, any other key to exit.\r\n";

constexpr uint32_t line_count = 20000;

run_result run_program(const station& s, const std::string& program, std::vector<std::string> args,
                       std::vector<int> closed, std::vector<std::string> env = {}) {
    run_options options;
    options.key = "Y";
    options.env = env;
    options.env.push_back("TMPDIR=" + s.tmp);
    options.program = program;
    options.args = args;
    options.closed = closed;
    return run_veltrim(s, options);
}

class ClosedStream : public testing::TestWithParam<int> {};

TEST_P(ClosedStream, VeltrimConvertsTheWholeList) {
    station s;
    std::string list = list_of(numbered_entries(line_count));
    write_file(s.list_path(), list);

    run_result result = run_program(s, "", {}, {GetParam()});

    if (GetParam() == STDIN_FILENO) {
        // No key can come: the run ends at the prompt, having touched nothing.
        EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
        EXPECT_EQ(shown(heading), shown(result.out));
        EXPECT_EQ(list, read_file(s.list_path()));
        EXPECT_EQ(std::vector<std::string>{"KORVALD.HBB"}, names_in(s.system));
        return;
    }
    EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
    if (GetParam() == STDERR_FILENO) {
        std::string summary = "\r\n\r\nDone, 20000 record written\r\n\r\n";
        ASSERT_GE(result.out.size(), summary.size());
        EXPECT_EQ(summary, result.out.substr(result.out.size() - summary.size()));
    } else {
        EXPECT_EQ("", result.out);
    }
    EXPECT_EQ(std::vector<std::string>{"KORVALD.HCB"}, names_in(s.system));
    EXPECT_EQ("", numbered_tree_fault(read_file(s.tree_path()), line_count));
}

// The image must not be read through a stream's number: a found driver is
// found whichever stream is closed.
TEST_P(ClosedStream, DrvprobeFindsTheDriver) {
    station s;
    std::string image(0x12340 + 0x10 + 8, '\0');
    const std::string vector_60 = {0x10, 0x00, 0x34, 0x12};  // 1234:0010
    image.replace(4 * 0x60, 4, vector_60);
    const std::string handler = {'\xEB', 0x05, '\x90', 'Z', 'Q', 'W', 'X', '\xCF'};
    image.replace(0x12340 + 0x10, handler.size(), handler);
    write_file(s.base + "/memory.img", image);

    run_result found = run_program(s, DRVPROBE_PATH, {"0", "96"}, {GetParam()},
                                   {"DRVPROBE_IMAGE=" + s.base + "/memory.img"});

    EXPECT_TRUE(found.exited_with(0)) << "status " << found.status;
    EXPECT_EQ("", found.out + found.err);
}

// hcbtool's output goes to its stream, not into the tree file it reads.
TEST_P(ClosedStream, HcbtoolListsTheTree) {
    station s;
    write_file(s.list_path(), list_of({"KILO @ HUB1", "ECHO @ HUB2"}));
    ASSERT_TRUE(run_program(s, "", {}, {}).exited_with(0));
    std::string tree = read_file(s.tree_path());

    run_result result = run_program(s, HCBTOOL_PATH, {"list", s.tree_path()}, {GetParam()});

    EXPECT_TRUE(result.exited_with(0)) << "status " << result.status << " " << result.err;
    EXPECT_EQ(GetParam() == STDOUT_FILENO ? "" : "ECHO HUB2\nKILO HUB1\n", result.out);
    EXPECT_EQ(tree, read_file(s.tree_path()));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ClosedStream, testing::Values(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO),
    [](const testing::TestParamInfo<int>& info) {
        return std::string(info.param == 0 ? "stdin" : info.param == 1 ? "stdout" : "stderr");
    });

}  // namespace
