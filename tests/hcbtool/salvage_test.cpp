// SPDX-License-Identifier: MIT
// rebuild --salvage over every damage that check knows, and over records
// that only the scan of the file finds: which records are kept, which
// win, and that the result is a sound tree (but for fill bytes, kept).
#include <gtest/gtest.h>

#include <stdio.h>

#include <map>
#include <random>
#include <set>
#include <sstream>

#include "commands.h"
#include "grown_tree.h"
#include "station.h"
#include "temp_tree.h"
#include "tree_check.h"
#include "tree_replace.h"

namespace {

using pairs = std::map<std::string, std::string>;

// call -> BBS (status behind it when not 0) of every record of the file.
pairs pairs_of(const std::string& bytes) {
    pairs found;
    for (size_t at = 0; at + tree_layout::record_size <= bytes.size();
         at += tree_layout::record_size) {
        std::string call = bytes.substr(at + tree_layout::call_at, 7);
        std::string bbs = bytes.substr(at + tree_layout::bbs_at, 7);
        found[call.substr(0, call.find('\0'))] = bbs.substr(0, bbs.find('\0'));
    }
    return found;
}

bool check_tree_file_sound(const std::string& bytes) {
    temp_tree file(bytes);
    return check_tree_file(file.path()).sound();
}

const pairs example = {{"KILO", "HUB1"}, {"ECHO", "HUB3"}, {"TANGO", "HUB1"}, {"GOLF", "HUB1"}};

pairs without(pairs all, const std::string& call) {
    all.erase(call);
    return all;
}

pairs with(pairs all, const std::string& call, const std::string& bbs) {
    all[call] = bbs;
    return all;
}

struct salvage_case {
    const char* name;
    std::string bytes;
    pairs kept;
    const char* report_has;  // a line of the salvage's report, with --verbose
    int exit_code;           // 0: nothing dropped; 5: records or bytes dropped
};

// The sample tree: KILO at 0 (left ECHO at 23, right TANGO at 46), ECHO's
// right GOLF at 69.
std::string example_with(void (*damage)(std::string&)) {
    std::string bytes = sample_tree();
    damage(bytes);
    return bytes;
}

std::vector<salvage_case> salvage_cases() {
    std::string lost_twice = sample_tree();
    append(lost_twice, record_bytes("LOST", "HUB8"));
    append(lost_twice, record_bytes("LOST", "HUB9"));
    std::string shadowed = sample_tree();
    append(shadowed, record_bytes("golf", "HUB7"));
    // An insertion broken off between the parent's link and the new record
    // leaves a link to the end: an unreached record that holds one is as
    // sound as any the station program writes.
    std::string linked_to_end = sample_tree();
    append(linked_to_end, record_bytes("ZULU", "HUB9", -1, 115));
    // Records that cover half of the file, no less: a tree, salvaged.
    std::string half_garbage = sample_tree();
    append(half_garbage, std::string(92, '\x7f'));
    return {
        {"negative_link", example_with([](std::string& b) { set_right(b, 0, -5); }), example,
         "0: not followed: right link -5 is negative", 0},
        {"link_past_end", example_with([](std::string& b) { set_left(b, 0, 1000); }), example,
         "0: not followed: left link 1000 lies past the end of the file", 0},
        {"link_into_fragment", example_with([](std::string& b) {
             set_right(b, 46, 92);
             append(b, "xxxxx");
         }),
         example, "92: dropped: a fragment of 5 bytes at the end of the file", 5},
        {"second_link_to_end", example_with([](std::string& b) {
             set_left(b, 46, 92);
             set_right(b, 46, 92);
         }),
         example, "46: not followed: left link 92 leads to the end of the file", 0},
        {"link_into_record", example_with([](std::string& b) { set_right(b, 46, 24); }), example,
         "46: not followed: right link 24 leads to a place already visited, or into one", 0},
        {"second_link", example_with([](std::string& b) { set_right(b, 69, 46); }), example,
         "0: not followed: right link 46 leads to a place already visited", 0},
        {"cycle", example_with([](std::string& b) { set_right(b, 46, 0); }), example,
         "46: not followed: right link 0 leads to a place already visited", 0},
        {"call_unterminated",
         example_with([](std::string& b) { set_field(b, 46, tree_layout::call_at, "TANGOXY"); }),
         without(example, "TANGO"), "46: dropped: call field has no terminating zero", 5},
        {"bbs_unterminated",
         example_with([](std::string& b) { set_field(b, 69, tree_layout::bbs_at, "HUB1XYZ"); }),
         without(example, "GOLF"), "69: dropped: bbs field has no terminating zero", 5},
        {"call_fill", example_with([](std::string& b) {
             set_field(b, 23, tree_layout::call_at, std::string("ECHO\0Z\0", 7).c_str());
         }),
         example, "salvage: kept 4 records (4 reached from the root, 0 found by the scan)", 0},
        {"bbs_fill", example_with([](std::string& b) {
             set_field(b, 69, tree_layout::bbs_at, std::string("HUB1\0Q\0", 7).c_str());
         }),
         example, "salvage: kept 4 records (4 reached from the root, 0 found by the scan)", 0},
        {"duplicate_key", example_with([](std::string& b) {
             set_field(b, 69, tree_layout::call_at, std::string("kilo\0\0\0", 7).c_str());
         }),
         without(example, "GOLF"),
         "69: dropped: key kilo is also the key of the record kept from 0", 5},
        {"key_not_larger", example_with([](std::string& b) {
             set_field(b, 69, tree_layout::call_at, std::string("ALFA\0\0\0", 7).c_str());
         }),
         with(without(example, "GOLF"), "ALFA", "HUB1"), "salvage: kept 4 records", 0},
        {"key_not_smaller", example_with([](std::string& b) {
             set_field(b, 23, tree_layout::call_at, std::string("ZULU\0\0\0", 7).c_str());
         }),
         with(without(example, "ECHO"), "ZULU", "HUB3"), "salvage: kept 4 records", 0},
        {"later_unreachable_wins", lost_twice, with(example, "LOST", "HUB9"),
         "92: dropped: key LOST is also the key of the record kept from 115", 5},
        {"reached_wins_over_unreachable", shadowed, example,
         "92: dropped: key golf is also the key of the record kept from 69", 5},
        {"unreached_record_linked_to_the_end", linked_to_end, with(example, "ZULU", "HUB9"),
         "92: kept: key ZULU, a sound record that no link reaches", 0},
        {"garbage_as_long_as_the_tree", half_garbage, example,
         "salvage: kept 4 records (4 reached from the root, 0 found by the scan), dropped 4 "
         "records",
         5},
    };
}

// rebuild --salvage --verbose of the file: its exit code, and its report.
int salvage(const std::string& path, std::string* report, bool force = false) {
    char* out_text = nullptr;
    size_t out_size = 0;
    FILE* out = open_memstream(&out_text, &out_size);
    FILE* err = tmpfile();
    replace_calls calls;
    rebuild_options options;
    options.salvage = true;
    options.verbose = true;
    options.force = force;
    int code = rebuild_tree(path.c_str(), options, calls, out, err);
    fclose(out);
    fclose(err);
    *report = out_text;
    free(out_text);
    return code;
}

class SalvageTable : public testing::TestWithParam<salvage_case> {};

TEST_P(SalvageTable, KeepsWhatCanBeTrustedInASoundTree) {
    const salvage_case& c = GetParam();
    temp_tree file(c.bytes);
    std::string report;
    int code = salvage(file.path(), &report);
    ASSERT_EQ(code, c.exit_code) << report;
    std::string bytes = read_file(file.path());
    EXPECT_EQ(pairs_of(bytes), c.kept) << report;
    // Bytes behind a field's zero are kept as they were, and check notes
    // them; no problem is left.
    EXPECT_TRUE(check_tree_file(file.path()).sound()) << report;
    EXPECT_NE(report.find(c.report_has), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Damage, SalvageTable, testing::ValuesIn(salvage_cases()),
                         [](const testing::TestParamInfo<salvage_case>& info) {
                             return std::string(info.param.name);
                         });

// An empty file has nothing to note (a note is a line "offset: what"): the
// report holds the summary, and the file stays empty.
TEST(SalvageEmptyFile, ReportsNoNote) {
    temp_tree file("");
    std::string report;
    ASSERT_EQ(salvage(file.path(), &report), 0) << report;
    EXPECT_NE(report.find("salvage: kept 0 records (0 reached from the root, 0 found by the scan)"),
              std::string::npos)
        << report;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        EXPECT_FALSE(!line.empty() && line[0] >= '0' && line[0] <= '9') << "a note: " << line;
    EXPECT_EQ(read_file(file.path()), "");
}

TEST(SalvageKeepsBytes, FillBehindAZeroAndTheStatusStayAsTheyWere) {
    std::string bytes = sample_tree();
    set_field(bytes, 23, tree_layout::call_at, std::string("ECHO\0Z\0", 7).c_str());
    bytes[46] = char(7);
    set_right(bytes, 46, 0);
    temp_tree file(bytes);
    std::string report;
    ASSERT_EQ(salvage(file.path(), &report), 0) << report;
    std::string after = read_file(file.path());
    bool echo_kept = false, tango_kept = false;
    for (size_t at = 0; at < after.size(); at += 23) {
        echo_kept |= after.substr(at, 15) == bytes.substr(23, 15);
        tango_kept |= after.substr(at, 15) == bytes.substr(46, 15);
    }
    EXPECT_TRUE(echo_kept);
    EXPECT_TRUE(tango_kept);
}

// Grown trees with random bytes overwritten, links among them: whatever
// the salvage meets, it ends with a sound tree of records taken whole from
// the file, no key twice.
TEST(SalvageRandomDamage, EndsWithASoundTreeOfRecordsFromTheFile) {
    std::mt19937 random(1221);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string bytes = grown_tree(random_entries(40, grown_order::random, round));
        for (int hits = 1 + random() % 12; hits > 0; --hits) {
            size_t at = random() % bytes.size();
            bytes[at] = random() % 3 == 0 ? char(0) : char(random());
        }
        if (random() % 4 == 0) bytes.resize(bytes.size() - random() % 30);
        temp_tree file(bytes);
        std::string report;
        int code = salvage(file.path(), &report, true);
        ASSERT_TRUE(code == 0 || code == 5) << code << ": " << report;
        std::string after = read_file(file.path());
        tree_findings found = check_tree_file(file.path());
        EXPECT_TRUE(found.sound()) << report;
        EXPECT_EQ(found.reachable_records * tree_layout::record_size, after.size());
        for (size_t at = 0; at < after.size(); at += tree_layout::record_size) {
            EXPECT_NE(bytes.find(after.substr(at, 15)), std::string::npos) << at;
        }
    }
}

// A tree grown as veltrim grows it, where runs stopped by a full disk leave
// the first bytes of the record they were writing, and later runs append at
// the exact length behind them: records off the 23-byte steps.  An insertion
// may also be stopped between its writes by an older program, leaving a
// record that no link reaches.  written holds every record appended.
struct cut_tree {
    std::string bytes;
    pairs written;

    void insert(const std::string& call, const std::string& bbs, bool linked = true) {
        grow_tree(bytes, {0, call, bbs}, linked);
        written[call] = bbs;
    }
    // The first `length` bytes of a record whose write the disk cut short.
    void cut(size_t length, const std::string& call) {
        append(bytes, record_bytes(call, "HUB9").substr(0, length));
    }
};

std::string salvage_report(const std::string& bytes, std::string& rebuilt, int exit_code = 5) {
    temp_tree file(bytes);
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    replace_calls calls;
    rebuild_options options;
    options.salvage = true;
    options.verbose = true;
    int code = rebuild_tree(file.path(), options, calls, out, out);
    fclose(out);
    std::string report = text;
    free(text);
    EXPECT_EQ(code, exit_code) << report;
    rebuilt = read_file(file.path());
    return report;
}

// Calls C0000 upwards, in the order given by a step through them.
std::string call_number(uint32_t n) {
    char text[8];
    snprintf(text, sizeof text, "C%04u", n);
    return text;
}

struct cut_case {
    const char* name;
    std::vector<size_t> cuts;  // a fragment of each length, one after each block of records
    bool sorted;               // a chain, as a sorted list grows
    bool unlinked_after_cuts;  // a record no link reaches behind each fragment
};

const cut_case cut_cases[] = {
    {"one_short_fragment", {1}, false, false},
    {"fragments_of_every_kind", {1, 7, 11, 15, 19, 22}, false, false},
    {"fields_whole_in_the_fragment", {15, 16, 19, 20}, false, false},
    {"full_disk_chain", {11, 15, 4}, true, false},
    {"unlinked_records_behind_fragments", {3, 15, 19}, false, true},
    {"unlinked_records_in_a_chain", {15, 9}, true, true},
};

class SalvageCutTree : public testing::TestWithParam<cut_case> {};

TEST_P(SalvageCutTree, KeepsExactlyTheRecordsThatWereWritten) {
    const cut_case& c = GetParam();
    std::mt19937 random(77);
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < 60 * uint32_t(c.cuts.size() + 1); ++i) order.push_back(i);
    if (!c.sorted) std::shuffle(order.begin(), order.end(), random);
    cut_tree tree;
    size_t next = 0;
    for (size_t block = 0; block <= c.cuts.size(); ++block) {
        for (int i = 0; i < 60; ++i, ++next) tree.insert(call_number(order[next]), "HUB1");
        if (block == c.cuts.size()) break;
        tree.cut(c.cuts[block], "CUT" + std::to_string(block));
        if (c.unlinked_after_cuts) tree.insert("LOST" + std::to_string(block), "HUB5", false);
    }
    ASSERT_NE(tree.bytes.size() % 23, 0u);

    std::string rebuilt;
    std::string report = salvage_report(tree.bytes, rebuilt);
    EXPECT_EQ(pairs_of(rebuilt), tree.written) << report;
    EXPECT_TRUE(check_tree_file_sound(rebuilt)) << report;
    size_t cut_bytes = 0;
    for (size_t length : c.cuts) cut_bytes += length;
    EXPECT_NE(report.find("dropped 0 records and " + std::to_string(cut_bytes) +
                          " bytes that are not records"),
              std::string::npos)
        << report;
}

INSTANTIATE_TEST_SUITE_P(Fragments, SalvageCutTree, testing::ValuesIn(cut_cases),
                         [](const testing::TestParamInfo<cut_case>& info) {
                             return std::string(info.param.name);
                         });

// The sample tree's records, with four bytes of a record cut short behind
// the root: check calls it sound but names the fragment and does not call it
// harmless; a salvage keeps the four records and nothing else.
TEST(SalvageCutTree, AFragmentBehindTheRootIsNamedAndNothingIsMadeUp) {
    cut_tree tree;
    tree.insert("KILO", "HUB1");
    tree.cut(4, "XRAY");
    for (const char* call : {"ECHO", "TANGO", "GOLF"}) tree.insert(call, "HUB1");
    ASSERT_EQ(tree.bytes.size(), 96u);
    temp_tree file(tree.bytes);
    tree_findings found = check_tree_file(file.path());
    EXPECT_TRUE(found.sound());
    EXPECT_EQ(found.fragments_behind, 1u);
    EXPECT_EQ(found.first_fragment_behind_at, 23u);

    std::string rebuilt;
    std::string report = salvage_report(tree.bytes, rebuilt);
    EXPECT_EQ(pairs_of(rebuilt), tree.written) << report;
    EXPECT_NE(report.find("23: dropped: a fragment of 4 bytes, not a record"), std::string::npos)
        << report;
}

// Files shorter than a record are an empty tree: no fragment is named as
// dropped, and the counts say what the bytes were.
TEST(SalvageShortFile, NoRecordNoDroppedLineAndTrueCounts) {
    for (size_t length : {1u, 22u}) {
        std::string rebuilt;
        std::string report = salvage_report(std::string(length, 'Q'), rebuilt, 0);
        EXPECT_EQ(rebuilt, "");
        EXPECT_EQ(report.find(": dropped"), std::string::npos) << report;
        EXPECT_EQ(report.find("not followed"), std::string::npos) << report;
        EXPECT_NE(report.find("kept 0 records (0 reached from the root, 0 found by the scan), "
                              "dropped 0 records and " +
                              std::to_string(length) + " bytes that are not records"),
                  std::string::npos)
            << report;
    }
}

// Files that are no tree: a salvage that keeps no record this system or the
// station program could have written, or records that cover less than half
// of the file, is refused, the bytes unchanged and nothing left beside them;
// --force salvages them all the same, into a sound tree.
struct no_tree_case {
    const char* name;
    std::string (*bytes)();
};

std::string home_bbs_list() {
    std::string list;
    for (const char* line : {"KILO @ HUB1.#AREA.LAND", "ECHO @ HUB2", "TANGO @ HUB1", "GOLF @ HUB1",
                             "ALFA @ HUB3", "BRAVO @ HUB3", "CHARLIE @ HUB4", "DELTA @ HUB4"}) {
        list += std::string(line) + "\r\n";
    }
    return list;
}

std::string random_bytes() {
    std::mt19937 random(4242);
    std::string bytes(65536, '\0');
    for (char& byte : bytes) byte = char(random());
    return bytes;
}

std::string zeros() { return std::string(23 * 1000, '\0'); }

// Records whose fields end in their zeros and whose links are sound, but
// whose calls are control bytes: no writer makes them.
std::string control_byte_records() {
    std::string bytes;
    for (int i = 0; i < 10; ++i) {
        append(bytes, record_bytes(std::string(1, char(1)) + char(2 + i), "HUB1", -1, -1));
    }
    return bytes;
}

// A small tree followed by more than its own length of bytes that are no
// records.
std::string tree_before_garbage() {
    std::string bytes = sample_tree();
    append(bytes, std::string(200, '\x7f'));
    return bytes;
}

// The same with one byte of garbage more than the tree's 92: its records
// cover just less than half of the file.
std::string tree_before_a_little_more_garbage() {
    std::string bytes = sample_tree();
    append(bytes, std::string(93, '\x7f'));
    return bytes;
}

const no_tree_case no_tree_cases[] = {
    {"home_bbs_list", home_bbs_list},
    {"random_bytes", random_bytes},
    {"zeros", zeros},
    {"control_byte_records", control_byte_records},
    {"tree_before_more_garbage_than_tree", tree_before_garbage},
    {"tree_before_a_little_more_garbage_than_tree", tree_before_a_little_more_garbage},
};

class SalvageRefusesNoTree : public testing::TestWithParam<no_tree_case> {};

TEST_P(SalvageRefusesNoTree, BytesUnchangedUnlessForced) {
    const std::string before = GetParam().bytes();
    temp_tree file(before);
    std::string report;
    EXPECT_EQ(salvage(file.path(), &report), 4) << report;
    EXPECT_EQ(read_file(file.path()), before);
    EXPECT_EQ(names_in(file.directory()), std::vector<std::string>{"KORVALD.HCB"});

    int forced = salvage(file.path(), &report, true);
    EXPECT_TRUE(forced == 0 || forced == 5) << forced << ": " << report;
    EXPECT_TRUE(check_tree_file(file.path()).sound()) << report;
    EXPECT_LE(read_file(file.path()).size(), before.size());
}

INSTANTIATE_TEST_SUITE_P(Files, SalvageRefusesNoTree, testing::ValuesIn(no_tree_cases),
                         [](const testing::TestParamInfo<no_tree_case>& info) {
                             return std::string(info.param.name);
                         });

// The report a person reads: by default what was kept and dropped, by kind,
// and no line per record; --verbose adds a line for each, in file order.
TEST(SalvageReport, ASummaryByDefaultAndALinePerRecordWithVerbose) {
    std::string bytes = sample_tree();
    set_left(bytes, 0, -1);                       // ECHO and GOLF reached by no link
    append(bytes, record_bytes("golf", "HUB7"));  // an older GOLF
    append(bytes, "xyz");                         // a write cut short
    const std::string summary =
        "salvage: kept 4 records (2 reached from the root, 2 found by the scan), dropped 1 "
        "records and 3 bytes that are not records\n"
        "salvage: 1 record dropped: a kept record holds its key\n"
        "salvage: 1 fragment dropped\n";
    for (bool verbose : {false, true}) {
        temp_tree file(bytes);
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        FILE* err = tmpfile();
        replace_calls calls;
        rebuild_options options;
        options.salvage = true;
        options.verbose = verbose;
        EXPECT_EQ(rebuild_tree(file.path(), options, calls, out, err), 5);
        fclose(out);
        fclose(err);
        std::string report = text;
        free(text);
        // The later of two unreached records of one key wins: an insertion appends.
        std::string lines = verbose ? "23: kept: key ECHO, a sound record that no link reaches\n"
                                      "69: dropped: key GOLF is also the key of the record kept "
                                      "from 92\n"
                                      "92: kept: key golf, a sound record that no link reaches\n"
                                      "115: dropped: a fragment of 3 bytes at the end of the file\n"
                                    : "";
        EXPECT_EQ(report.substr(0, report.find("records: ")), lines + summary);
    }
}

}  // namespace
