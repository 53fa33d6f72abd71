// SPDX-License-Identifier: MIT
// Bad input through the front door: the real veltrim over lists of
// arbitrary bytes (zero bytes, 0x1A, CR alone, bytes 0x80-0xFF, lines of
// tens of thousands of bytes, random bytes, a 100 MB list) and over damaged
// or odd tree files (1 to 22 bytes, a fragment behind the tree, cycles,
// negative links, status bytes set, unterminated fields, links past the
// end).  It must end, never crash or hang, and give the documented outcome:
// for lists, exactly the tree the list model predicts.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "console_text.h"
#include "list_model.h"
#include "station.h"
#include "station_cases.h"
#include "tree_bytes.h"
#include "tree_inspect.h"

namespace {

std::string random_bytes(size_t count, uint32_t seed) {
    std::string bytes(count, '\0');
    for (char& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = char(seed >> 16);
    }
    return bytes;
}

std::string repeated(const std::string& text, size_t times) {
    std::string all;
    for (size_t i = 0; i < times; ++i) all += text;
    return all;
}

struct list_case {
    const char* name;
    std::string list;
};

std::vector<list_case> odd_lists() {
    std::string high;
    for (int b = 0x80; b <= 0xFF; ++b) high += char(b);
    return {
        {"zero_bytes",
         std::string(
             "KILO\0JUNK @ X\r\n\0\0\0ECHO @ HUB1\r\nAB\0 @ CD\r\n \0GOLF\r\nTANGO @ H\0B\r\n",
             58)},
        {"end_of_file_mark",
         "KILO @ HUB1\r\nECHO @ HU\x1a"
         "B2\r\nGOLF @ HUB3\r\n"},
        {"carriage_return_alone", repeated("KILO @ HUB1\rECHO @ HUB2\r", 40)},
        {"high_bytes", high + "\r\n" + "\x80KILO @ HUB1\r\nECHO @ \xffHUB\r\n" + high + "GOLF\r\n"},
        {"line_of_40000_bytes", repeated("KILO @ HUB1 ", 3334) + "\r\nECHO @ HUB2\r\n"},
        {"line_of_70000_blanks", std::string(70000, ' ') + "TANGO @ LAST\r\n"},
        {"random_bytes", random_bytes(256 * 1024, 1)},
        {"random_text",
         [] {
             std::string text = random_bytes(128 * 1024, 2);
             for (char& c : text) c = "AB12 @\r\n\t\x1a_-x"[uint8_t(c) % 13];
             return text;
         }()},
    };
}

// The tree a list leaves in a station that had none, and the outcome.
void expect_converted(const station& station, const std::string& list, const run_result& run) {
    ASSERT_FALSE(run.hung) << "the run hung";
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.code, 0) << failure_line(run.out);
    EXPECT_TRUE(run.err.empty());
    EXPECT_EQ(names_in(station.system), std::vector<std::string>{"KORVALD.HCB"});
    std::vector<list_model::entry> merged = list_model::entries(list_model::pass_results(list)[3]);
    EXPECT_EQ(final_tree_fault(inspect_tree_file(station.tree_path()), {}, merged), "");
    std::string summary =
        "Done, " + std::to_string(list_model::last_bbs(merged).size()) + " record written";
    EXPECT_NE(run.out.find(summary), std::string::npos) << summary;
}

class OddList : public testing::TestWithParam<list_case> {};

TEST_P(OddList, ConvertsExactlyWhatTheRulesRead) {
    station station;
    station.put_list(GetParam().list);
    run_options options;
    options.timeout_seconds = 120;
    expect_converted(station, GetParam().list, run_veltrim(station, options));
}

INSTANTIATE_TEST_SUITE_P(Lists, OddList, testing::ValuesIn(odd_lists()),
                         [](const testing::TestParamInfo<list_case>& info) {
                             return info.param.name;
                         });

// A list of 100 MB: entries, junk and long lines, most of it pieces that the
// scan skips.  Memory stays flat and the run ends with the tree the list model predicts.
TEST(HugeList, OneHundredMegabytes) {
    std::string block;
    for (int i = 0; i < 40; ++i)
        block += callsign_of(uint32_t(i) * 977u) + " @ HUB" + std::to_string(i % 7) + "\r\n";
    std::string junk = random_bytes(3000, 3);
    for (char& c : junk) c = c == '\x1a' ? '.' : c;  // 0x1A would end the list here
    block += junk + "\n" + std::string(5000, 'x') + "\r\n";
    std::string list;
    list.reserve(100u << 20);
    uint32_t n = 0;
    while (list.size() < (100u << 20)) {
        list += block;
        list += callsign_of(100000u + n++) + "@NEW\r\n";
    }
    station station;
    station.put_list(list);
    run_options options;
    options.timeout_seconds = 280;
    run_result run = run_veltrim(station, options);
    printf("[ figures  ] 100 MB list: %zu bytes, %llu bytes of console output\n", list.size(),
           (unsigned long long)run.out_size);
    expect_converted(station, list, run);
}

struct tree_case {
    const char* name;
    std::string tree;
    std::string list;
    bool damaged;  // the first line's descent meets the damage
};

std::vector<tree_case> odd_trees() {
    std::vector<tree_case> cases;
    const std::string list = "KILO @ HUB1\r\nECHO @ HUB2\r\nTANGO @ HUB3\r\n";
    static std::vector<std::string> names;
    names.reserve(32);
    for (int length = 1; length <= 22; ++length) {
        names.push_back("file_of_" + std::to_string(length) + "_bytes");
        cases.push_back(
            {names.back().c_str(), random_bytes(size_t(length), uint32_t(length)), list, false});
    }
    cases.push_back({"cycle_at_the_root", record_bytes(0, "GOLF", "X", 0, 0), list, true});
    cases.push_back({"cycle_below",
                     record_bytes(0, "GOLF", "X", 23, 23) + record_bytes(0, "DELTA", "Y", 23, 0),
                     list, true});
    cases.push_back({"negative_links", record_bytes(0, "GOLF", "X", -5, -23), list, true});
    cases.push_back({"unterminated_call", std::string(1, '\0') + "GOLFMAX" + std::string(15, '\0'),
                     list, true});
    cases.push_back({"link_one_past_the_end", record_bytes(0, "GOLF", "X", 24, 24), list, true});
    cases.push_back({"link_a_gigabyte_past_the_end",
                     record_bytes(0, "GOLF", "X", 0x40000000, 0x40000000), list, true});
    cases.push_back(
        {"unterminated_bbs", record_bytes(0, "GOLF", "").replace(8, 7, "LONGBBS"), list, true});
    return cases;
}

class OddTree : public testing::TestWithParam<tree_case> {};

TEST_P(OddTree, EndsWithTheDocumentedOutcome) {
    const tree_case& c = GetParam();
    station station;
    station.put_list(c.list);
    station.put_tree(c.tree);
    run_result run = run_veltrim(station);
    ASSERT_FALSE(run.hung);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_TRUE(run.err.empty());
    std::string final_list = list_model::pass_results(c.list)[3];
    if (c.damaged) {
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(failure_line(run.out), "KORVALD.HCB file is damaged.");
        EXPECT_NE(run.out.find("\r  Line: 1\r\nKORVALD.HCB file is damaged.\r\n"),
                  std::string::npos);
        EXPECT_EQ(file_bytes(station.tree_path()), c.tree) << "the damaged tree was written to";
        EXPECT_EQ(file_bytes(station.list_path()), final_list) << "the list was not kept";
        return;
    }
    EXPECT_EQ(run.code, 0) << failure_line(run.out);
    EXPECT_EQ(final_tree_fault(inspect_tree_file(station.tree_path()), {},
                               list_model::entries(final_list)),
              "");
    EXPECT_EQ(file_bytes(station.tree_path()).size(), 3u * 23);
}

INSTANTIATE_TEST_SUITE_P(Trees, OddTree, testing::ValuesIn(odd_trees()),
                         [](const testing::TestParamInfo<tree_case>& info) {
                             return info.param.name;
                         });

// Odd but sound trees the run merges into as the format says.
TEST(OddTreeMerge, FragmentBehindTheTreeStaysAndNewRecordsGoAtTheLength) {
    tree_builder tree;
    tree.add("KILO", "HUB1");
    tree.add("ECHO", "HUB3");
    std::string fragment = "\x01\x02\x03\x04\x05\x06\x07";
    station station;
    station.put_list("ALFA @ A\r\nZULU @ Z\r\nECHO @ NEW\r\n");
    station.put_tree(tree.bytes + fragment);
    run_result run = run_veltrim(station);
    ASSERT_TRUE(run.exited && run.code == 0);
    std::string after = file_bytes(station.tree_path());
    ASSERT_EQ(after.size(), 46u + 7u + 2u * 23u);
    EXPECT_EQ(after.substr(46, 7), fragment);
    tree_view view = inspect_tree_file(station.tree_path());
    EXPECT_EQ(final_tree_fault(view, tree.records,
                               list_model::entries("ALFA @ A\r\nZULU @ Z\r\nECHO @ NEW\r\n")),
              "");
}

TEST(OddTreeMerge, StatusSetKeepsItsBbsAndItsStatusByteWhenLinked) {
    station station;
    station.put_list("KILO @ NEW\r\nECHO @ X\r\n");
    station.put_tree(record_bytes(7, "KILO", "OLD"));
    run_result run = run_veltrim(station);
    ASSERT_TRUE(run.exited && run.code == 0);
    EXPECT_EQ(file_bytes(station.tree_path()),
              record_bytes(7, "KILO", "OLD", 23, -1) + record_bytes(0, "ECHO", "X"));
}

// A link to the end itself is the free place a broken-off insertion leaves:
// the new record goes there and the parent is not written again.
TEST(OddTreeMerge, LinkToTheEndIsAFreePlace) {
    station station;
    station.put_list("ECHO @ X\r\n");
    station.put_tree(record_bytes(0, "KILO", "OLD", 23, -1));
    run_result run = run_veltrim(station);
    ASSERT_TRUE(run.exited && run.code == 0);
    EXPECT_EQ(file_bytes(station.tree_path()),
              record_bytes(0, "KILO", "OLD", 23, -1) + record_bytes(0, "ECHO", "X"));
    EXPECT_NE(run.out.find("Done, 1 record written"), std::string::npos);
}

// The root's left link 5 leads to bytes 5..27, read as a record whose right
// link is the bytes "ECHO": far past the end, so the run stops there.
TEST(OddTreeMerge, LinkIntoTheMiddleOfARecordEnds) {
    station station;
    std::string tree = record_bytes(0, "KILO", "OLD", 5, 9) + record_bytes(0, "ECHO", "X", 1, 2);
    station.put_list("ALFA @ A\r\nZULU @ Z\r\n");
    station.put_tree(tree);
    run_result run = run_veltrim(station);
    ASSERT_FALSE(run.hung);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(failure_line(run.out), "KORVALD.HCB file is damaged.");
    EXPECT_EQ(file_bytes(station.tree_path()), tree);
    EXPECT_EQ(file_bytes(station.list_path()),
              list_model::pass_results("ALFA @ A\r\nZULU @ Z\r\n")[3]);
}

}  // namespace
