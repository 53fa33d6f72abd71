// Collecting the problems of a check.
#include "tree_findings.h"

void tree_listener::on_record(uint64_t, const hcb_record&, uint32_t) {}

void tree_listener::on_problem(const tree_problem&) {}

void record_problem(tree_findings& findings, tree_listener* listener, const tree_problem& problem) {
    ++findings.problem_count;
    if (findings.problems.size() < kept_problem_limit) findings.problems.push_back(problem);
    if (problem.kind == problem_kind::read_failed) findings.read_failed = true;
    if (listener != nullptr) listener->on_problem(problem);
}
