// SPDX-License-Identifier: MIT
// veltrim's Windows layer under Wine, called directly by journal_calls.exe
// in throw-away stations: where the tree's journal lies (beside the file
// the tree really is, which Wine resolves through a POSIX symlink, and
// beside the station's link), what each journal call answers for no
// journal, a journal, a read-only one, a directory, two different ones,
// and the tree opened without being created.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "station.h"

#ifndef WINE_JOURNAL_CALLS
#error "WINE_JOURNAL_CALLS must name the wrapper of journal_calls.exe"
#endif

namespace {

const std::string record(23, 'R');

// The answers, one a line, without the CR text mode adds.
std::string answers(const station& s, const std::vector<std::string>& calls) {
    run_options options;
    options.program = WINE_JOURNAL_CALLS;
    options.args = calls;
    run_result result = run_veltrim(s, options);
    std::string out;
    for (char c : result.out) {
        if (c != '\r') out += c;
    }
    return result.exited_with(0) ? out : "exit status " + std::to_string(result.status);
}

// The station's tree a link to base/elsewhere/KORVALD.HCB.
void link_the_tree(const station& s) {
    ASSERT_EQ(0, mkdir((s.base + "/elsewhere").c_str(), 0755));
    write_file(s.base + "/elsewhere/KORVALD.HCB", record);
    ASSERT_EQ(0, symlink((s.base + "/elsewhere/KORVALD.HCB").c_str(), s.tree_path().c_str()));
}

struct calls_case {
    const char* name;
    std::function<void(const station&)> arrange;
    std::vector<std::string> calls;
    const char* answers;
    // Files afterwards, path below base and bytes ("dir" for a directory);
    // the journal's names not listed must be gone.
    std::vector<std::pair<std::string, std::string>> after;
};

void PrintTo(const calls_case& c, std::ostream* out) { *out << c.name; }

const std::string in_system = "station/SYSTEM/KORVALD.HCJ";
const std::string beside_tree = "elsewhere/KORVALD.HCJ";

const calls_case calls_cases[] = {
    {"no_journal",
     [](const station& s) { s.put_tree(record); },
     {"existing", "find", "open", "create", "find", "open", "flush"},
     "tree ok\nabsent\nopen none\ncreate ok\npresent\nopen NEW\nflush true\n",
     {{in_system, "NEW"}}},
    {"journal_left",
     [](const station& s) {
         s.put_tree(record);
         write_file(s.system + "/KORVALD.HCJ", "OLD");
     },
     {"existing", "find", "open", "delete", "flush", "find"},
     "tree ok\npresent\nopen OLD\ndelete true\nflush true\nabsent\n",
     {}},
    {"read_only_journal",
     [](const station& s) {
         s.put_tree(record);
         write_file(s.system + "/KORVALD.HCJ", "OLD", 0444);
     },
     {"existing", "find", "open", "delete", "find"},
     "tree ok\npresent\nopen OLD\ndelete true\nabsent\n",
     {}},
    {"read_only_leftover_replaced",
     [](const station& s) {
         s.put_tree(record);
         write_file(s.system + "/KORVALD.HCJ", "OLD", 0444);
     },
     {"existing", "create", "open"},
     "tree ok\ncreate ok\nopen NEW\n",
     {{in_system, "NEW"}}},
    {"directory",
     [](const station& s) {
         s.put_tree(record);
         ASSERT_EQ(0, mkdir((s.system + "/KORVALD.HCJ").c_str(), 0755));
     },
     {"existing", "find", "open", "create", "delete"},
     "tree ok\nunusable\nopen none\ncreate none\ndelete false\n",
     {{in_system, "dir"}}},
    {"no_tree",
     [](const station&) {},
     {"existing", "find", "create"},
     "tree absent\nabsent\ncreate ok\n",
     {{in_system, "NEW"}}},
    {"tree_created",
     [](const station&) {},
     {"tree", "create", "limit"},
     "tree ok\ncreate ok\nlimit 2147483647\n",
     {{"station/SYSTEM/KORVALD.HCB", ""}, {in_system, "NEW"}}},
    {"linked_tree",
     link_the_tree,
     {"existing", "find", "create", "find", "open"},
     "tree ok\nabsent\ncreate ok\npresent\nopen NEW\n",
     {{beside_tree, "NEW"}}},
    {"linked_tree_journal_beside_the_link",
     [](const station& s) {
         link_the_tree(s);
         write_file(s.system + "/KORVALD.HCJ", "OLD");
     },
     {"existing", "find", "open", "delete", "find"},
     "tree ok\npresent\nopen OLD\ndelete true\nabsent\n",
     {}},
    {"linked_tree_two_journals",
     [](const station& s) {
         link_the_tree(s);
         write_file(s.system + "/KORVALD.HCJ", "OLD");
         write_file(s.base + "/" + beside_tree, "NEW");
     },
     {"existing", "find", "open"},
     "tree ok\nunusable\nopen none\n",
     {{in_system, "OLD"}, {beside_tree, "NEW"}}},
};

class WindowsJournalCalls : public testing::TestWithParam<calls_case> {};

TEST_P(WindowsJournalCalls, AnswerForWhatIsThereAndPutTheJournalWhereTheTreeIs) {
    const calls_case& c = GetParam();
    station s;
    c.arrange(s);

    EXPECT_EQ(c.answers, answers(s, c.calls));

    for (const auto& file : c.after) {
        std::string path = s.base + "/" + file.first;
        if (file.second == "dir") {
            EXPECT_TRUE(is_directory(path)) << file.first;
        } else {
            EXPECT_EQ(file.second, file_bytes(path)) << file.first;
        }
    }
    for (const std::string& journal : {in_system, beside_tree}) {
        bool listed = false;
        for (const auto& file : c.after) listed = listed || file.first == journal;
        if (!listed) EXPECT_FALSE(exists(s.base + "/" + journal)) << journal << " is left";
    }
}

INSTANTIATE_TEST_SUITE_P(Stations, WindowsJournalCalls, testing::ValuesIn(calls_cases),
                         [](const testing::TestParamInfo<calls_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
