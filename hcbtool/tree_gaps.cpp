// Counting unreachable records and fragments between the reached records.
#include "tree_gaps.h"

namespace {

void count_gap(uint64_t from, uint64_t to, tree_findings& findings) {
    if (to <= from) return;
    uint64_t bytes = to - from;
    findings.unreachable_records += bytes / hcb_record_size;
    uint64_t left_over = bytes % hcb_record_size;
    if (left_over == 0) return;
    if (findings.fragments == 0) findings.first_fragment_at = to - left_over;
    ++findings.fragments;
    findings.fragment_bytes += left_over;
}

}  // namespace

void count_gaps(const record_map& reached, tree_findings& findings) {
    uint64_t covered_to = 0;
    uint64_t start;
    while (reached.next_reached(covered_to, &start)) {
        count_gap(covered_to, start, findings);
        covered_to = start + hcb_record_size;
    }
    count_gap(covered_to, findings.file_length, findings);
}
