// SPDX-License-Identifier: MIT
// Keeping what a check finds (tree_findings.h).
#include "tree_findings.h"

#include <string.h>

// The count goes up even when the list is full, because sound() and structure_sound() compare
// counts and must stay right beyond the kept entries.
void record_problem(tree_findings& findings, const tree_problem& problem) {
    ++findings.problem_count;
    if (problem.kind == problem_kind::lost_record) ++findings.lost_records;
    if (problem.kind == problem_kind::read_failed) findings.read_failed = true;
    if (findings.keep_all || findings.problems.size() < kept_problem_limit) {
        findings.problems.push_back(problem);
    }
}

void record_note(tree_findings& findings, const tree_note& note) {
    ++findings.note_count;
    if (findings.keep_all || findings.notes.size() < kept_problem_limit) {
        findings.notes.push_back(note);
    }
}

tree_problem make_problem(problem_kind kind, uint64_t offset) {
    tree_problem found;
    // Zeroing also ends the key texts: judge_unreached copies a 7-byte field into the 8-byte key
    // and adds no zero itself.
    memset(&found, 0, sizeof found);
    found.kind = kind;
    found.offset = offset;
    found.side = link_side::none;
    return found;
}
