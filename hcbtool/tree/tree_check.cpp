// SPDX-License-Identifier: MIT
// The check: one walk from the root, then a pass over the stretches of the
// file that it left unreached, for what lies there.
#include "tree_check.h"

#include <string.h>

#include <algorithm>

#include "folded_key.h"
#include "record_map.h"
#include "tree_walk.h"
#include "unreached_records.h"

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
    if (to == findings.file_length) {
        findings.trailing_fragment_bytes = left_over;
        return;
    }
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

// A link that insertion takes for a free place: to the end, or into the
// fragment that ends the file, is harmless once (the next record goes
// there); one into the last bytes of a record would have a record written
// over them; any second such link would give the next record two parents.
void judge_free_links(const std::vector<pending_free_link>& links, tree_findings& findings) {
    uint64_t fragment_from = findings.file_length - findings.trailing_fragment_bytes;
    for (const pending_free_link& link : links) {
        uint64_t target = uint64_t(link.link);
        uint64_t behind = findings.file_length - target;
        problem_kind kind = problem_kind::second_free_link;
        if (target < fragment_from) {
            kind = problem_kind::link_into_tail;
        } else if (!findings.free_link.found) {
            findings.free_link = {true, link.from, link.side, link.link, behind};
            continue;
        }
        tree_problem found = make_problem(kind, link.from);
        found.side = link.side;
        found.link = link.link;
        found.other = behind;
        record_problem(findings, found);
    }
}

// Each unreachable record with a key: an older copy of a key the tree
// holds, one a stopped run left, or one that no search finds.
void judge_unreached(tree_reader& reader, const record_map& reached, std::vector<uint64_t>& keys,
                     const check_options& options, tree_findings& findings) {
    if (findings.unreachable_records == 0) return;
    std::sort(keys.begin(), keys.end());
    find_unreached_records(reader, reached, [&](uint64_t offset, const uint8_t* raw, bool read) {
        if (!read) {
            record_problem(findings, make_problem(problem_kind::read_failed, offset));
            return;
        }
        if (std::binary_search(keys.begin(), keys.end(), folded_key(hcb_call_text(raw)))) {
            ++findings.shadowed_records;
        } else if (offset >= options.stopped_run_from) {
            ++findings.stopped_run_records;
        } else {
            tree_problem lost = make_problem(problem_kind::lost_record, offset);
            memcpy(lost.key, hcb_call_text(raw), hcb_field_size);
            record_problem(findings, lost);
        }
    });
}

}  // namespace

tree_findings check_tree(tree_reader& reader, tree_listener* listener,
                         const check_options& options) {
    tree_findings findings;
    findings.opened = true;
    findings.keep_all = options.keep_all;
    findings.file_length = reader.length();
    record_map reached(reader.length());
    walk_extras extras;
    walk_tree(reader, reached, findings, listener, extras);
    count_gaps(reached, findings);
    judge_free_links(extras.free_links, findings);
    if (!findings.read_failed) judge_unreached(reader, reached, extras.keys, options, findings);
    return findings;
}

tree_findings check_tree_file(const char* path, tree_listener* listener) {
    tree_reader reader;
    if (!reader.open(path)) {
        tree_findings findings;
        findings.open_error = reader.error();
        return findings;
    }
    reader.load_whole();
    return check_tree(reader, listener);
}
