// SPDX-License-Identifier: MIT
// The tree checks of the reliability tests, on top of hcbtool's checker.
#include "tree_inspect.h"

#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "journal_verdict.h"
#include "output.h"
#include "tree_check.h"

namespace {

class collect_records : public tree_listener {
public:
    explicit collect_records(tree_view* into) : records(&into->records), reached(&into->reached) {}
    void on_record(uint64_t offset, const hcb_record& record, uint32_t) override {
        reached->push_back(offset);
        std::string call(record.call,
                         hcb_field_terminated(record.call) ? strnlen(record.call, 7) : 7);
        std::string bbs(record.bbs, hcb_field_terminated(record.bbs) ? strnlen(record.bbs, 7) : 7);
        (*records)[call] = tree_entry{record.status, bbs};
    }

private:
    std::map<std::string, tree_entry>* records;
    std::vector<uint64_t>* reached;
};

std::string problems_of(const tree_findings& findings) {
    std::string text;
    for (const tree_problem& p : findings.problems) {
        text += "at " + std::to_string(p.offset) + ": " + describe_problem(p) + "; ";
    }
    return text;
}

// The offset of the first whole 23-byte stretch that no reached record
// covers, or the file's length.
uint64_t first_unlinked(const tree_view& tree) {
    std::vector<uint64_t> offsets = tree.reached;
    std::sort(offsets.begin(), offsets.end());
    uint64_t covered = 0;
    for (uint64_t at : offsets) {
        if (at >= covered + hcb_record_size) return covered;
        covered = std::max(covered, at + hcb_record_size);
    }
    uint64_t length = tree.findings.file_length;
    return length >= covered + hcb_record_size ? covered : length;
}

// Whether the tree's link to a free place, if any, is the one it was found
// with.
bool free_link_kept(const tree_findings& f, const free_place_link& found) {
    if (!f.free_link.found) return true;
    return found.found && f.free_link.from == found.from && f.free_link.side == found.side &&
           f.free_link.link == found.link;
}

// The tree at path checked with its journal as hcbtool judges it: the
// unreachable records a stopped run's marker ascribes to it are no problem.
tree_view inspect(const char* path, const beside_file& journal, bool list_present) {
    tree_view view;
    collect_records collector(&view);
    tree_reader reader;
    if (!reader.open(path)) {
        view.findings.open_error = reader.error();
        return view;
    }
    reader.load_whole();
    check_options options;
    view.stopped_run_from = judge_journal(journal, reader, list_present).stopped_run_from;
    options.stopped_run_from = view.stopped_run_from;
    view.findings = check_tree(reader, &collector, options);
    return view;
}

// A memory file holding bytes, and its path; fd -1 when it cannot be made.
struct memory_file {
    int fd = -1;
    char path[64] = "";
    explicit memory_file(const std::string& bytes) {
        fd = memfd_create("inspected", MFD_CLOEXEC);
        if (fd < 0) return;
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    }
    ~memory_file() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

free_place_link free_link_of(const std::string& tree_bytes) {
    return inspect_tree_bytes(tree_bytes).findings.free_link;
}

tree_view inspect_tree_file(const std::string& path) {
    return inspect(path.c_str(), journal_beside(path.c_str()), list_beside(path.c_str()));
}

tree_view inspect_tree_bytes(const std::string& bytes, const std::string* journal,
                             bool list_present) {
    memory_file tree(bytes);
    if (tree.fd < 0) return tree_view();
    if (journal == nullptr) return inspect(tree.path, beside_file(), list_present);
    memory_file log(*journal);
    beside_file beside;
    beside.state = log.fd >= 0 ? beside_state::regular : beside_state::absent;
    beside.path = log.path;
    beside.name = "KORVALD.HCJ";
    return inspect(tree.path, beside, list_present);
}

std::string stopped_tree_fault(const tree_view& tree, const tree_bounds& bounds,
                               uint64_t gathered_block) {
    const tree_findings& f = tree.findings;
    if (!f.opened) return "the tree file cannot be opened";
    // Where the stopped run's journal names its marker, what it left is its
    // own and the tree is sound; without one, nothing ascribes the records
    // a stop left unlinked (those are bounded below).
    bool ascribed = tree.stopped_run_from != no_offset;
    if (ascribed ? !f.sound() : !f.structure_sound()) return "unsound tree: " + problems_of(f);
    if (!free_link_kept(f, bounds.found_free_link))
        return "a link leads to a free place at the end of the file, from " +
               std::to_string(f.free_link.from);
    if (f.unreachable_records > bounds.unlinked_allowed) {
        uint64_t tail_from = f.file_length > gathered_block ? f.file_length - gathered_block : 0;
        if (gathered_block == 0 || first_unlinked(tree) < tail_from)
            return std::to_string(f.unreachable_records) + " unlinked records";
    }
    for (const auto& [call, record] : tree.records) {
        auto old = bounds.before.find(call);
        if (old != bounds.before.end() && old->second.status == record.status &&
            old->second.bbs == record.bbs) {
            continue;
        }
        auto given = bounds.list_bbs.find(call);
        bool from_list = false;
        if (given != bounds.list_bbs.end() && record.status == 0) {
            for (const std::string& bbs : given->second) from_list = from_list || bbs == record.bbs;
        }
        if (!from_list)
            return "record " + call + " @ " + record.bbs + " is neither old nor from the list";
    }
    for (const auto& [call, record] : bounds.before) {
        if (tree.records.count(call) == 0) return "record " + call + " was lost";
    }
    return "";
}

std::string final_tree_fault(const tree_view& tree, const std::map<std::string, tree_entry>& before,
                             const std::vector<list_model::entry>& merged,
                             const free_place_link& found_free_link) {
    const tree_findings& f = tree.findings;
    if (!f.opened) return "the tree file cannot be opened";
    // No journal is left to ascribe what a stopped run before left unlinked:
    // their keys are merged again, and only torn ones are found by no search.
    if (!f.structure_sound()) return "unsound tree: " + problems_of(f);
    if (!free_link_kept(f, found_free_link))
        return "a link leads to a free place at the end of the file";
    std::map<std::string, tree_entry> expected = before;
    for (const auto& [call, bbs] : list_model::last_bbs(merged)) {
        tree_entry& e = expected[call];
        if (e.status == 0) e.bbs = bbs;
    }
    for (const auto& [call, record] : expected) {
        auto got = tree.records.find(call);
        if (got == tree.records.end()) return "callsign " + call + " is missing";
        if (got->second.bbs != record.bbs || got->second.status != record.status) {
            return "callsign " + call + " holds " + got->second.bbs + ", not " + record.bbs;
        }
    }
    if (tree.records.size() != expected.size()) {
        return std::to_string(tree.records.size()) + " records where " +
               std::to_string(expected.size()) + " belong";
    }
    return "";
}
