// SPDX-License-Identifier: MIT
// A journal beside a tree, over the in-memory station: one that belongs
// has its entries made (the station program's insertions since kept) and
// is removed, and a stopped run's records that nothing reaches are taken
// back (also past the records it linked, past a record torn before its
// marker, and past the root of a tree it created; never records another
// writer appended after them, nor past a link into a torn record); one made for another tree (a
// restored backup, another station's tree, none at all), one in the format
// before this one, or one with an entry no writer of ours makes stops the
// run before the passes with the list, tree and journal as they were; a
// marker alone that does not belong, and a journal cut before its commit,
// are removed and the run completes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal_format.h"
#include "memory_platform.h"
#include "tree_bytes.h"

namespace {

using journal_format::journal_entry;
using journal_format::journal_head;
using memory_platform::current;

const char* const list_name = "KORVALD.HBB";
const char* const tree_name = "KORVALD.HCB";
const char* const journal_name = "KORVALD.HCJ";
const std::string list = "KILO @ HUB1\r\n";
const char* const foreign_line = "KORVALD.HCJ file does not belong to KORVALD.HCB file.\r\n";

// A journal's bytes: the head over the given entries.
std::string journal_of(uint32_t synced, const char* root, uint32_t marker,
                       const std::vector<journal_entry>& entries) {
    std::string body;
    for (const journal_entry& e : entries) {
        uint8_t bytes[journal_format::entry_most];
        journal_format::encode_entry(e, bytes);
        body.append(reinterpret_cast<const char*>(bytes), journal_format::entry_size(e));
    }
    journal_head head = {};
    head.synced_length = synced;
    for (size_t i = 0; root[i] != 0; ++i) head.root_key[i] = uint8_t(root[i]);
    head.marker = marker;
    head.body_length = uint32_t(body.size());
    uint32_t body_crc =
        journal_format::crc32(0, reinterpret_cast<const uint8_t*>(body.data()), head.body_length);
    head.crc = journal_format::head_crc(head, body_crc);
    uint8_t bytes[journal_format::head_size];
    journal_format::encode_head(head, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes) + body;
}

// An entry of a record at place: the field at first (7 or 4 bytes) from
// old to new.
journal_entry entry_of(uint32_t place, const char* key, uint8_t first, const std::string& old_bytes,
                       const std::string& new_bytes) {
    journal_entry e = {};
    e.place = place;
    for (size_t i = 0; key[i] != 0; ++i) e.key[i] = uint8_t(key[i]);
    e.first = first;
    e.count = uint8_t(old_bytes.size());
    for (size_t i = 0; i < old_bytes.size(); ++i) {
        e.old_bytes[i] = uint8_t(old_bytes[i]);
        e.new_bytes[i] = uint8_t(new_bytes[i]);
    }
    return e;
}

std::string field7(const char* text) {
    std::string f(7, '\0');
    f.replace(0, std::string(text).size(), text);
    return f;
}

// ECHO (at 23 in the sample tree) from HUB3 to HUB9.
journal_entry echo_to_hub9() { return entry_of(23, "ECHO", 8, field7("HUB3"), field7("HUB9")); }

std::string sample_with_echo(const char* bbs) {
    std::string tree = sample_tree();
    set_field(tree, 23, 8, field7(bbs).c_str());
    return tree;
}

struct beside_case {
    const char* name;
    bool has_tree;
    std::string tree;
    std::string journal;
    int exit_code;
    bool stops;              // with the foreign line, everything as it was
    std::string tree_after;  // when it completes
};

std::vector<beside_case> beside_cases() {
    std::string good = journal_of(92, "KILO", 92, {echo_to_hub9()});
    std::string other = record_bytes("ZULU", "HUB1", -1, 23) + record_bytes("ZZ1", "HUB2") +
                        record_bytes("ZZ2", "HUB3") + record_bytes("ZZ3", "HUB4") +
                        record_bytes("ZZ4", "HUB4");
    std::string crafted_root =
        journal_of(92, "KILO", 92, {entry_of(0, "KILO", 1, field7("KILO"), field7("XRAY"))});
    std::string old_format = std::string("KVJ1") + std::string(8, '\0');
    std::string cut = good.substr(0, good.size() - 1);
    // The station program's insertion since the stop, parent first: HOTEL
    // right of GOLF (69) at the end.
    std::string inserted = sample_tree();
    set_right(inserted, 69, 92);
    inserted += record_bytes("HOTEL", "HUB4");
    std::string inserted_made = sample_with_echo("HUB9");
    set_right(inserted_made, 69, 92);
    inserted_made += record_bytes("HOTEL", "HUB4");
    // A record the stopped run appended past its marker, reached by nothing;
    // and the same with the station program's record after it, linked from
    // TANGO (46).
    std::string orphan = sample_tree() + record_bytes("ZULU", "HUB5");
    std::string appended_after = sample_tree();
    set_right(appended_after, 46, 115);
    appended_after += record_bytes("ZULU", "HUB5") + record_bytes("YANKEE", "HUB6");
    // A tree the stopped run created: its root, synced alone, and two records
    // it appended that nothing links to yet (ALFA linking to ZULU).
    std::string created = record_bytes("KILO", "HUB1") + record_bytes("ZULU", "HUB5") +
                          record_bytes("ALFA", "HUB2", 23);
    // A run before it tore a record at 92 (10 bytes left), so the stopped
    // run's ZULU lies off the 23-byte grid, at its marker.
    std::string torn = sample_tree() + record_bytes("MIKE", "HUB3").substr(0, 10);
    std::string after_torn = torn + record_bytes("ZULU", "HUB5");
    // The stopped run linked ZULU (92) right of TANGO (46) through its
    // journal, then appended YANKEE, which nothing links to.
    std::string linked = sample_tree();
    set_right(linked, 46, 92);
    linked += record_bytes("ZULU", "HUB5");
    std::string linked_then_orphan = linked + record_bytes("YANKEE", "HUB6");
    std::string tango_to_zulu = journal_of(
        115, "KILO", 92,
        {entry_of(46, "TANGO", 19, std::string(4, '\xFF'), std::string("\x5C\0\0\0", 4))});
    // TANGO links to the torn record's place (a free place the format
    // allows): what lies past it is kept.
    std::string reached_torn = torn;
    set_right(reached_torn, 46, 92);
    reached_torn += record_bytes("ZULU", "HUB5");
    // A record past the marker that links into the tree before it is no
    // record of a stopped run of ours.
    std::string links_back = sample_tree() + record_bytes("ZULU", "HUB5", 23);
    // The list's KILO merged into the other station's tree, left of ZULU.
    std::string other_merged = other;
    set_left(other_merged, 0, 115);
    other_merged += record_bytes("KILO", "HUB1");
    // ZULU appended at 92 and synced, then the journal of the link to it
    // from TANGO (46): an entry that links to the record synced last.
    std::string zulu_appended = sample_tree() + record_bytes("ZULU", "HUB5");
    std::string zulu_linked = zulu_appended;
    set_right(zulu_linked, 46, 92);
    journal_entry link_to_zulu =
        entry_of(46, "TANGO", 19, std::string(4, '\xff'), std::string("\x5c\0\0\0", 4));
    // ZULU, reached and synced before the run, its BBS changed: an entry in
    // the record synced last.
    std::string zulu_hub6 = zulu_linked;
    set_field(zulu_hub6, 92, 8, field7("HUB6").c_str());
    journal_entry zulu_to_hub6 = entry_of(92, "ZULU", 8, field7("HUB5"), field7("HUB6"));
    // A tree of one record and the stopped run's record behind it.
    std::string one = record_bytes("KILO", "HUB1");
    // ECHO overwritten since (HUBX), GOLF (69) still to make: the one entry
    // made, the other left as it stands.
    std::string golf_to_hub7 = journal_of(
        92, "KILO", 92, {echo_to_hub9(), entry_of(69, "GOLF", 8, field7("HUB1"), field7("HUB7"))});
    std::string echo_x_golf_hub7 = sample_with_echo("HUBX");
    set_field(echo_x_golf_hub7, 69, 8, field7("HUB7").c_str());
    return {
        {"belongs", true, sample_tree(), good, 0, false, sample_with_echo("HUB9")},
        {"links_to_the_record_synced_last", true, zulu_appended,
         journal_of(115, "KILO", 92, {link_to_zulu}), 0, false, zulu_linked},
        {"changes_the_record_synced_last", true, zulu_linked,
         journal_of(115, "KILO", 115, {zulu_to_hub6}), 0, false, zulu_hub6},
        {"one_record_tree_run_taken_back", true, one + record_bytes("ZULU", "HUB5"),
         journal_of(23, "KILO", 23, {}), 0, false, one},
        {"entry_already_made", true, sample_with_echo("HUB9").substr(0, 92), good, 0, false,
         sample_with_echo("HUB9")},
        {"overwritten_since_and_merged_again", true, sample_with_echo("HUBX"), good, 0, false,
         sample_with_echo("HUBX")},
        {"overwritten_since_beside_one_to_make", true, sample_with_echo("HUBX"), golf_to_hub7, 0,
         false, echo_x_golf_hub7},
        {"station_program_inserted_since", true, inserted, good, 0, false, inserted_made},
        {"stopped_run_records_taken_back", true, orphan, journal_of(92, "KILO", 92, {}), 0, false,
         sample_tree()},
        {"appended_to_after_the_stopped_run", true, appended_after, journal_of(92, "KILO", 92, {}),
         0, false, appended_after},
        {"stopped_run_created_the_tree", true, created, journal_of(0, "", 0, {}), 0, false,
         record_bytes("KILO", "HUB1")},
        {"stopped_run_past_a_torn_record", true, after_torn, journal_of(102, "KILO", 102, {}), 0,
         false, torn},
        {"stopped_run_linked_some_records", true, linked_then_orphan, tango_to_zulu, 0, false,
         linked},
        {"stopped_run_past_a_reached_torn_record", true, reached_torn,
         journal_of(102, "KILO", 102, {}), 0, false, reached_torn},
        {"record_past_the_marker_links_back", true, links_back, journal_of(92, "KILO", 92, {}), 0,
         false, links_back},
        {"restored_backup", true, sample_tree().substr(0, 69), good, 1, true, ""},
        {"larger_tree_of_another_station", true, other, good, 1, true, ""},
        {"crafted_entry_with_a_valid_crc", true, sample_tree(), crafted_root, 1, true, ""},
        {"format_before_this_one", true, sample_tree(), old_format, 1, true, ""},
        {"no_tree", false, "", good, 1, true, ""},
        {"marker_alone_of_another_tree", true, other, journal_of(92, "KILO", 92, {}), 0, false,
         other_merged},
        {"marker_alone_without_a_tree", false, "", journal_of(92, "KILO", 92, {}), 0, false,
         record_bytes("KILO", "HUB1")},
        {"cut_before_its_commit", true, sample_tree(), cut, 0, false, sample_tree()},
    };
}

class JournalBesideTree : public testing::TestWithParam<beside_case> {};

TEST_P(JournalBesideTree, IsMadeOnlyIntoItsOwnTree) {
    const beside_case& c = GetParam();
    memory_platform::reset();
    current().files[list_name].bytes = list;
    if (c.has_tree) current().files[tree_name].bytes = c.tree;
    current().files[journal_name].bytes = c.journal;
    current().keys.assign({'Y'});
    memory_platform::settle_disk();
    EXPECT_EQ(memory_platform::run_veltrim(), c.exit_code);
    const std::string& out = current().console;
    if (c.stops) {
        ASSERT_GE(out.size(), std::string(foreign_line).size());
        EXPECT_EQ(out.substr(out.size() - std::string(foreign_line).size()), foreign_line);
        EXPECT_EQ(out.find("UNORDERING"), std::string::npos) << "stopped before the passes";
        EXPECT_EQ(current().files[list_name].bytes, list);
        EXPECT_EQ(current().files.count(tree_name), c.has_tree ? 1u : 0u);
        if (c.has_tree) EXPECT_EQ(current().files[tree_name].bytes, c.tree);
        EXPECT_EQ(current().files[journal_name].bytes, c.journal);
        return;
    }
    EXPECT_EQ(current().files.count(list_name), 0u);
    EXPECT_EQ(current().files.count(journal_name), 0u);
    EXPECT_EQ(current().files[tree_name].bytes, c.tree_after);
}

INSTANTIATE_TEST_SUITE_P(Cases, JournalBesideTree, testing::ValuesIn(beside_cases()),
                         [](const testing::TestParamInfo<beside_case>& info) {
                             return std::string(info.param.name);
                         });

// ---- A journal left by a stopped run, and calls that fail ----

// The station: the sample tree, a journal of its own (ECHO to HUB9) and a
// list with a known call and two new ones (three lines keep their order
// through the passes), or with known calls alone, so that the run itself
// writes nothing.
const std::string new_calls = "KILO @ HUB1\r\nZULU @ HUB7\r\nALFA @ HUB2\r\n";
const std::string known_calls = "KILO @ HUB1\r\nGOLF @ HUB1\r\n";
bool writes_nothing = false;

// What a complete run leaves: the journal's write made, ZULU right of
// TANGO (46) and ALFA left of ECHO (23), appended in that order.
std::string tree_made_good() {
    std::string tree = sample_with_echo("HUB9");
    if (writes_nothing) return tree;
    set_right(tree, 46, 92);
    set_left(tree, 23, 115);
    return tree + record_bytes("ZULU", "HUB7") + record_bytes("ALFA", "HUB2");
}

const std::string& fault_list() { return writes_nothing ? known_calls : new_calls; }

void set_up_left_journal() {
    memory_platform::reset();
    current().files[list_name].bytes = fault_list();
    current().files[tree_name].bytes = sample_tree();
    current().files[journal_name].bytes = journal_of(92, "KILO", 92, {echo_to_hub9()});
    current().keys.assign({'Y'});
    memory_platform::settle_disk();
}

// A run's outcome against the station a complete run leaves: "" when right.
// The list's deletion at the very end may fail unreported.
std::string completed_fault(bool list_may_stay = false) {
    if (current().files.count(journal_name) != 0) return "a complete run left the journal";
    if (!list_may_stay && current().files.count(list_name) != 0)
        return "a complete run left the list";
    if (current().files[tree_name].bytes != tree_made_good()) return "the tree is not made good";
    return "";
}

// After a failed run, a new run (the fault gone) makes it all good.
std::string rerun_fault() {
    auto files = current().files;
    memory_platform::reset();
    current().files = files;
    current().keys.assign({'Y'});
    if (memory_platform::run_veltrim() != 0) return "the next run failed: " + current().console;
    std::string fault = completed_fault();
    return fault.empty() ? "" : "after the next run: " + fault;
}

struct recovery_fault {
    const char* name;
    bool only_writes;  // only writes are numbered (and fail)
    bool persistent;   // every numbered call from the nth on fails
    bool known_calls;  // the list writes nothing into the tree
};

class JournalLeftBehind : public testing::TestWithParam<recovery_fault> {};

// Every call in turn fails (once, or from then on) in a run that starts
// from a journal a stopped run left: the run either completes, with the
// journal's writes made and it gone, or says so and leaves what the next
// run makes good; a failed replay or removal is never passed over, nor is
// a journal removed whose writes did not all reach the tree.
TEST_P(JournalLeftBehind, EveryFailedCallLeavesWhatTheNextRunMakesGood) {
    const recovery_fault& f = GetParam();
    writes_nothing = f.known_calls;
    set_up_left_journal();
    current().faults.only_kind = f.only_writes;
    current().faults.kind = memory_platform::call::write;
    ASSERT_EQ(memory_platform::run_veltrim(), 0);
    ASSERT_EQ(completed_fault(), "");
    int64_t total = current().calls_made;
    ASSERT_GT(total, 0);
    int64_t reported = 0;
    for (int64_t n = 1; n <= total; ++n) {
        set_up_left_journal();
        current().faults.only_kind = f.only_writes;
        current().faults.kind = memory_platform::call::write;
        current().faults.fail_call = n;
        current().faults.persistent = f.persistent;
        int code = memory_platform::run_veltrim();
        std::string fault;
        if (code == 0) {
            fault = completed_fault(true);
            if (fault.empty()) continue;
        } else if (code != 1) {
            fault = "exit code " + std::to_string(code);
        } else {
            ++reported;
            if (current().files[list_name].bytes != fault_list() &&
                current().console.find("CONVERTING") == std::string::npos) {
                fault = "the list changed before the conversion";
            }
        }
        if (fault.empty()) fault = rerun_fault();
        ASSERT_EQ(fault, "") << f.name << ", call " << n << " of " << total;
    }
    EXPECT_GT(reported, 0) << "no failure was reported";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, JournalLeftBehind,
    testing::Values(recovery_fault{"any_call_once", false, false, false},
                    recovery_fault{"any_call_from_then_on", false, true, false},
                    recovery_fault{"writes_from_then_on", true, true, false},
                    recovery_fault{"any_call_once_of_a_run_writing_nothing", false, false, true}),
    [](const testing::TestParamInfo<recovery_fault>& info) {
        return std::string(info.param.name);
    });

TEST(JournalFormat, CrcIsTheOneOfZip) {
    const uint8_t check[] = "123456789";
    EXPECT_EQ(journal_format::crc32(0, check, 9), 0xCBF43926u);
}

}  // namespace
