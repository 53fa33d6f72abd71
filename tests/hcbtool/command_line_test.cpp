// SPDX-License-Identifier: MIT
// Argument handling: which lines are good, which are usage errors.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "command_line.h"

namespace {

struct line_case {
    const char* name;
    std::vector<const char*> arguments;  // behind the program name
    command_name command;
    bool help;
    bool error;
    const char* file;
    const char* call;
};

void PrintTo(const line_case& c, std::ostream* out) { *out << c.name; }

const line_case line_cases[] = {
    {"nothing", {}, command_name::none, false, true, nullptr, nullptr},
    {"help_alone", {"--help"}, command_name::none, true, false, nullptr, nullptr},
    {"unknown_command", {"dump", "F"}, command_name::none, false, true, nullptr, nullptr},
    {"list", {"list", "F"}, command_name::list, false, false, "F", nullptr},
    {"check", {"check", "F"}, command_name::check, false, false, "F", nullptr},
    {"stats", {"stats", "F"}, command_name::stats, false, false, "F", nullptr},
    {"get", {"get", "F", "KILO"}, command_name::get, false, false, "F", "KILO"},
    {"command_help", {"get", "--help"}, command_name::get, true, false, nullptr, nullptr},
    {"help_after_file", {"check", "F", "-h"}, command_name::check, true, false, nullptr, nullptr},
    {"file_missing", {"check"}, command_name::check, false, true, nullptr, nullptr},
    {"extra_operand", {"list", "F", "G"}, command_name::list, false, true, nullptr, nullptr},
    {"call_missing", {"get", "F"}, command_name::get, false, true, nullptr, nullptr},
    {"call_too_long", {"get", "F", "ABCDEFG"}, command_name::get, false, true, nullptr, nullptr},
    {"call_empty", {"get", "F", ""}, command_name::get, false, true, nullptr, nullptr},
    {"unknown_option", {"check", "-v", "F"}, command_name::check, false, true, nullptr, nullptr},
    {"dash_file_after_double_dash",
     {"check", "--", "-F"},
     command_name::check,
     false,
     false,
     "-F",
     nullptr},
};

class LineTable : public testing::TestWithParam<line_case> {};

TEST_P(LineTable, Parses) {
    const line_case& c = GetParam();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("hcbtool"));
    for (const char* argument : c.arguments) argv.push_back(const_cast<char*>(argument));
    command_line line = parse_command_line(int(argv.size()), argv.data());
    EXPECT_EQ(line.command, c.command);
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(!line.error.empty(), c.error) << line.error;
    if (c.file != nullptr) EXPECT_STREQ(line.file, c.file);
    if (c.call != nullptr) EXPECT_STREQ(line.call, c.call);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, LineTable, testing::ValuesIn(line_cases),
                         [](const testing::TestParamInfo<line_case>& info) {
                             return std::string(info.param.name);
                         });

TEST(UsageText, NamesEachCommand) {
    const char* all = usage_text(command_name::none);
    for (const char* word : {"list FILE", "get FILE CALL", "check FILE", "stats FILE"}) {
        EXPECT_NE(strstr(all, word), nullptr) << word;
    }
}

}  // namespace
