// SPDX-License-Identifier: MIT
// The check: one walk from the root, then a pass over the stretches of the
// file that it left unreached.
#include "tree_check.h"

#include "record_map.h"
#include "tree_walk.h"

void tree_listener::on_record(uint64_t, const hcb_record&, uint32_t) {}

void tree_listener::on_problem(const tree_problem&) {}

void record_problem(tree_findings& findings, tree_listener* listener, const tree_problem& problem) {
    ++findings.problem_count;
    if (findings.problems.size() < kept_problem_limit) findings.problems.push_back(problem);
    if (problem.kind == problem_kind::read_failed) findings.read_failed = true;
    if (listener != nullptr) listener->on_problem(problem);
}

namespace {

// A stretch that no reached record covers counts as whole unreachable
// records followed by a fragment of the bytes left over; a reached record
// stands behind it unless it ends the file.
void count_gap(uint64_t from, uint64_t to, tree_findings& findings) {
    if (to <= from) return;
    uint64_t bytes = to - from;
    findings.unreachable_records += bytes / hcb_record_size;
    uint64_t left_over = bytes % hcb_record_size;
    if (left_over == 0) return;
    if (findings.fragments == 0) findings.first_fragment_at = to - left_over;
    ++findings.fragments;
    findings.fragment_bytes += left_over;
    if (to == findings.file_length) return;
    if (findings.fragments_behind == 0) findings.first_fragment_behind_at = to - left_over;
    ++findings.fragments_behind;
    findings.fragment_bytes_behind += left_over;
}

// Fills unreachable_records and the fragment figures.
void count_gaps(const record_map& reached, tree_findings& findings) {
    uint64_t covered_to = 0;
    uint64_t start;
    while (reached.next_reached(covered_to, &start)) {
        count_gap(covered_to, start, findings);
        covered_to = start + hcb_record_size;
    }
    count_gap(covered_to, findings.file_length, findings);
}

}  // namespace

tree_findings check_tree(tree_reader& reader, tree_listener* listener) {
    tree_findings findings;
    findings.opened = true;
    findings.file_length = reader.length();
    record_map reached(reader.length());
    walk_tree(reader, reached, findings, listener);
    count_gaps(reached, findings);
    return findings;
}

tree_findings check_tree_file(const char* path, tree_listener* listener) {
    tree_reader reader;
    if (!reader.open(path)) {
        tree_findings findings;
        findings.open_error = reader.error();
        return findings;
    }
    return check_tree(reader, listener);
}
