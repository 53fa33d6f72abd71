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
    {"help_the_windows_way", {"/?"}, command_name::none, true, false, nullptr, nullptr},
    {"command_help_the_windows_way",
     {"rebuild", "/?"},
     command_name::rebuild,
     true,
     false,
     nullptr,
     nullptr},
    {"json_of_check", {"check", "--json", "F"}, command_name::check, false, false, "F", nullptr},
    {"all_of_stats", {"stats", "--all", "F"}, command_name::stats, false, false, "F", nullptr},
    {"json_is_not_for_list",
     {"list", "--json", "F"},
     command_name::list,
     false,
     true,
     nullptr,
     nullptr},
    {"dry_run_short", {"rebuild", "-n", "F"}, command_name::rebuild, false, false, "F", nullptr},
    {"dry_run_is_not_for_export",
     {"export", "--dry-run", "F"},
     command_name::export_list,
     false,
     true,
     nullptr,
     nullptr},
    {"force_needs_salvage",
     {"rebuild", "--force", "F"},
     command_name::rebuild,
     false,
     true,
     nullptr,
     nullptr},
    {"force_with_salvage",
     {"rebuild", "--salvage", "--force", "F"},
     command_name::rebuild,
     false,
     false,
     "F",
     nullptr},
    {"drop_and_salvage_exclude_each_other",
     {"rebuild", "--salvage", "--drop-unreachable", "F"},
     command_name::rebuild,
     false,
     true,
     nullptr,
     nullptr},
    {"verbose_needs_salvage",
     {"export", "--verbose", "F"},
     command_name::export_list,
     false,
     true,
     nullptr,
     nullptr},
    {"in_place", {"rebuild", "--in-place", "F"}, command_name::rebuild, false, false, "F", nullptr},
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

TEST(UsageText, NamesEachCommandAndEveryExitCode) {
    const char* all = usage_text(command_name::none);
    for (const char* word :
         {"hcbtool list FILE", "hcbtool get FILE CALL", "hcbtool check [", "hcbtool stats [",
          "hcbtool export [", "hcbtool rebuild [", "hcbtool --version"}) {
        EXPECT_NE(strstr(all, word), nullptr) << word;
    }
    for (const char* code : {"0 sound", "1 problems", "2 a usage", "3 the", "4 refused", "5 done",
                             "6 an I/O", "7 in use"}) {
        EXPECT_NE(strstr(all, code), nullptr) << code;
    }
}

TEST(CommandLine, TheOptionsOfARebuildReachItsOptions) {
    std::vector<const char*> words = {"hcbtool", "rebuild",   "--salvage",  "--force",
                                      "-n",      "--verbose", "--in-place", "F"};
    command_line line = parse_command_line(int(words.size()), const_cast<char**>(words.data()));
    ASSERT_TRUE(line.error.empty()) << line.error;
    EXPECT_TRUE(line.rebuild.salvage && line.rebuild.force && line.rebuild.dry_run &&
                line.rebuild.verbose && line.rebuild.in_place);
    EXPECT_FALSE(line.rebuild.drop_unreachable);
}

}  // namespace
