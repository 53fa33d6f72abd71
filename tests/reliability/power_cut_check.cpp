// SPDX-License-Identifier: MIT
// The rule a station must meet after a power cut.
#include "power_cut_check.h"

#include <stdio.h>

#include "list_model.h"
#include "tree_bytes.h"
#include "tree_inspect.h"

namespace {

station_case thirteen_with_empty_tree() {
    station_case c = thirteen_lines();
    c.name = "thirteen_empty_tree";
    c.has_tree = true;
    return c;
}

station_case hundreds_new_tree() {
    station_case c{"hundreds_new_tree", make_list(300, 7, true)};
    return c;
}

// A tree of some two hundred records, so that records on disk lie across
// sector boundaries and the run rewrites some of them (a link, a BBS).
station_case hundreds_with_a_larger_tree() {
    station_case c{"hundreds_with_a_larger_tree", make_list(300, 13, false)};
    c.has_tree = true;
    tree_builder tree;
    uint32_t state = 21;
    for (int i = 0; i < 220; ++i) {
        state = state * 1103515245u + 12345u;
        std::string call = callsign_of((state >> 8) % 600 * 7919u + 13);
        if (tree.records.count(call) == 0) tree.add(call, "OLD" + std::to_string(i % 50));
    }
    c.tree = tree.bytes;
    c.before = tree.records;
    return c;
}

// The rightmost record: the one whose right link a key above every other
// takes.
size_t rightmost(const std::string& tree) {
    size_t at = 0;
    for (int32_t right; (right = link_at(tree, at + tree_layout::right_at)) >= 0;)
        at = size_t(right);
    return at;
}

// A tree of some forty records whose rightmost record links to the file's
// end, or to a fragment there (a record cut short): a free place, which the
// format allows (a writer stopped between a parent's link and its record
// leaves it), where the next record goes, whatever its key.  The list's
// first line (the first entry merged, in every pass's order) is the key
// above all others that the stopped writer was adding; two more such keys
// and other entries follow.
station_case tree_linking_to_a_free_place(bool into_a_fragment) {
    station_case c{into_a_fragment ? "tree_linking_into_a_fragment" : "tree_linking_to_its_end",
                   "ZZ1 @ TOP1\r\n" + make_list(40, 17, false) + "ZZ0 @ TOP0\r\nzz2 @ top2\r\n"};
    c.has_tree = true;
    tree_builder tree;
    uint32_t state = 31;
    for (int i = 0; i < 45; ++i) {
        state = state * 1103515245u + 12345u;
        std::string call = callsign_of((state >> 8) % 300 * 7919u + 13);
        if (tree.records.count(call) == 0) tree.add(call, "OLD" + std::to_string(i % 9));
    }
    set_right(tree.bytes, rightmost(tree.bytes), int32_t(tree.bytes.size()));
    if (into_a_fragment) tree.add_fragment(9);
    c.tree = tree.bytes;
    c.before = tree.records;
    return c;
}

// A tree in eighteen runs of places: eighteen stretches of records with a
// fragment (1 to 17 bytes) between each two, so that the records past the
// sixteenth are ones the packed head does not number.  The list changes
// the BBS of each record of the last three stretches and brings a new key
// right above each (a link written into it), among others.
station_case tree_in_eighteen_runs() {
    station_case c{"tree_in_eighteen_runs", make_list(20, 23, false)};
    c.has_tree = true;
    tree_builder tree;
    uint32_t state = 41;
    for (int stretch = 0; stretch < 18; ++stretch) {
        if (stretch > 0) tree.add_fragment(size_t(stretch));
        for (int k = 0; k < 3; ++k) {
            state = state * 1103515245u + 12345u;
            std::string call = callsign_of((state >> 8) % 500 * 7919u + 13);
            if (tree.records.count(call) != 0) continue;
            tree.add(call, "OLD" + std::to_string(stretch));
            if (stretch < 15) continue;
            c.list += call + " @ NEW" + std::to_string(k) + "\r\n";
            if (call.size() < 6) c.list += call + "0 @ ABOVE\r\n";
        }
    }
    c.tree = tree.bytes;
    c.before = tree.records;
    return c;
}

// A tree of 67 records whose last, K335 at offset 1518, is a leaf: its
// left link (bytes 1533 to 1536) lies across the sector boundary at 1536.
// The list brings a key on either side of it, so that one write changes
// both its links: a cut that keeps one of its two sectors tears the left
// link, which only the journal can mend (the next run's merge finds the
// keys through that link).
station_case tree_with_a_link_across_a_sector() {
    station_case c{"tree_with_a_link_across_a_sector", "K334 @ LOW\r\nK336 @ HIGH\r\n"};
    c.has_tree = true;
    tree_builder tree;
    uint32_t order[66];
    for (uint32_t i = 0; i < 66; ++i) order[i] = i;
    uint32_t state = 51;
    for (uint32_t i = 65; i > 0; --i) {
        state = state * 1103515245u + 12345u;
        uint32_t j = (state >> 8) % (i + 1);
        uint32_t t = order[i];
        order[i] = order[j];
        order[j] = t;
    }
    for (uint32_t n : order) {
        char call[8];
        snprintf(call, sizeof call, "K%03u", n * 10);
        tree.add(call, "OLD" + std::to_string(n % 9));
    }
    tree.add("K335", "OLD");
    c.tree = tree.bytes;
    c.before = tree.records;
    return c;
}

}  // namespace

const std::vector<station_case>& power_cut_stations() {
    static const std::vector<station_case> all = {empty_list(),
                                                  one_line(),
                                                  thirteen_lines(),
                                                  thirteen_with_empty_tree(),
                                                  hundreds_new_tree(),
                                                  hundreds_with_tree(),
                                                  hundreds_with_a_larger_tree(),
                                                  tree_linking_to_a_free_place(false),
                                                  tree_linking_to_a_free_place(true),
                                                  tree_in_eighteen_runs(),
                                                  tree_with_a_link_across_a_sector()};
    return all;
}

std::string power_cut_fault(const station_case& c, const std::map<std::string, std::string>& files,
                            const std::string& list_name, const std::string& tree_name,
                            uint64_t unlinked_allowed) {
    const expectations& e = expected_for(c);
    auto tree = files.find(tree_name);
    std::string tree_bytes = tree == files.end() ? "" : tree->second;
    auto list = files.find(list_name);
    if (list == files.end()) {
        std::string fault =
            final_tree_fault(inspect_tree_bytes(tree_bytes), c.before,
                             list_model::entries(e.lists[3]), e.bounds.found_free_link);
        return fault.empty() ? "" : "the list is gone, yet " + fault;
    }
    bool complete = false;
    for (const std::string& l : e.lists) complete = complete || l == list->second;
    if (!complete) return "the list is not complete";
    if (list->second != e.lists[3] && tree_bytes != c.tree)
        return "the tree changed before the conversion";
    tree_bounds bounds = e.bounds;
    bounds.unlinked_allowed = unlinked_allowed;
    // The tree store syncs its blocks before the links to them: a cut between
    // the two keeps the records written since the last links unlinked.  The
    // journal beside the tree (KORVALD.HCJ for KORVALD.HCB) ascribes those
    // past its marker to the stopped run.
    auto journal = files.find(tree_name.substr(0, tree_name.size() - 3) + "HCJ");
    return stopped_tree_fault(
        inspect_tree_bytes(tree_bytes, journal == files.end() ? nullptr : &journal->second), bounds,
        store_unlinked_tail);
}

std::string next_run_fault(const station_case& c, const std::map<std::string, std::string>& files,
                           const std::string& list_name, const std::string& tree_name,
                           const next_run& run) {
    const expectations& e = expected_for(c);
    auto list = files.find(list_name);
    if (list == files.end()) {
        auto tree = files.find(tree_name);
        std::string fault =
            final_tree_fault(inspect_tree_bytes(tree == files.end() ? "" : tree->second), c.before,
                             list_model::entries(e.lists[3]), e.bounds.found_free_link);
        return fault.empty() ? "" : "the list is gone, yet " + fault;
    }
    bool complete = false;
    for (const std::string& l : e.lists) complete = complete || l == list->second;
    if (!complete) return "the list is not complete";
    std::map<std::string, std::string> left;
    int code = run(files, &left);
    if (code != 0) return "the next run ended with exit code " + std::to_string(code);
    std::string others;
    for (const auto& [name, bytes] : left) {
        if (name != tree_name) others += " " + name;
    }
    if (!others.empty()) return "the next run left" + others;
    auto tree = left.find(tree_name);
    if (tree == left.end()) return "the next run left no tree";
    std::vector<list_model::entry> merged =
        list_model::entries(list_model::pass_results(list->second)[3]);
    std::string fault = final_tree_fault(inspect_tree_bytes(tree->second), c.before, merged,
                                         e.bounds.found_free_link);
    return fault.empty() ? "" : "after the next run, " + fault;
}
