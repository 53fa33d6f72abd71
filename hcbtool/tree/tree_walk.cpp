// SPDX-License-Identifier: MIT
// In-order walk with an explicit stack.  The stack is the path from the root
// to the current record; each frame keeps its record and the two records
// above it whose keys bound the keys below it, so key order is checked
// against every ancestor at once.
#include "tree_walk.h"

#include <string.h>

#include "folded_key.h"
#include "hcb_descent.h"

namespace {

constexpr size_t no_frame = SIZE_MAX;

enum class stage : uint8_t { left_next, right_next, done };

struct walk_frame {
    uint64_t offset;
    hcb_record record;
    char key[problem_key_size];  // call with a zero behind it, even if it lacks one
    size_t low;                  // frame whose key every key here must exceed
    size_t high;                 // frame whose key every key here must stay below
    stage next;
};

bool fill_is_zero(const char field[hcb_field_size]) {
    uint32_t i = 0;
    while (field[i] != 0) ++i;
    for (; i < hcb_field_size; ++i) {
        if (field[i] != 0) return false;
    }
    return true;
}

class walk {
public:
    walk(tree_reader& tree, record_map& map, tree_findings& results, tree_listener* observer,
         walk_extras& more)
        : reader(tree), reached(map), findings(results), listener(observer), extras(more) {}

    void run();

private:
    void step();
    void follow(size_t parent, link_side side);
    bool link_reaches_record(size_t parent, link_side side, int32_t link);
    bool claim_target(size_t parent, link_side side, int32_t link);
    void enter(uint64_t offset, const uint8_t raw[hcb_record_size], size_t low, size_t high);
    void check_fields(const walk_frame& frame);
    void check_order(const walk_frame& frame);
    size_t tighter(size_t bound, size_t candidate, int wanted_sign) const;
    tree_problem problem(problem_kind kind, uint64_t offset) const;
    void report_link(problem_kind kind, size_t parent, link_side side, int32_t link,
                     uint64_t other);
    void report(const tree_problem& found) { record_problem(findings, found); }

    tree_reader& reader;
    record_map& reached;
    tree_findings& findings;
    tree_listener* listener;
    walk_extras& extras;
    std::vector<walk_frame> path;
};

void walk::run() {
    if (reader.length() < hcb_record_size) return;  // an empty tree
    uint64_t other;
    reached.claim(0, &other);
    uint8_t raw[hcb_record_size];
    if (reader.read(0, raw) != read_status::whole) {
        report(problem(problem_kind::read_failed, 0));
        return;
    }
    enter(0, raw, no_frame, no_frame);
    while (!path.empty()) step();
}

void walk::step() {
    size_t top = path.size() - 1;
    switch (path[top].next) {
        case stage::left_next:
            path[top].next = stage::right_next;
            follow(top, link_side::left);
            break;
        case stage::right_next:
            path[top].next = stage::done;
            if (listener != nullptr) {
                listener->on_record(path[top].offset, path[top].record, uint32_t(top + 1));
            }
            follow(top, link_side::right);
            break;
        case stage::done:
            reached.set_on_path(path[top].offset, false);
            path.pop_back();
            break;
    }
}

void walk::follow(size_t parent, link_side side) {
    const hcb_record& record = path[parent].record;
    int32_t link = side == link_side::left ? record.left : record.right;
    if (!link_reaches_record(parent, side, link)) return;
    if (!claim_target(parent, side, link)) return;
    uint8_t raw[hcb_record_size];
    if (reader.read(uint64_t(link), raw) != read_status::whole) {
        report(problem(problem_kind::read_failed, uint64_t(link)));
        return;
    }
    size_t low = path[parent].low;
    size_t high = path[parent].high;
    if (side == link_side::left) {
        high = tighter(high, parent, -1);
    } else {
        low = tighter(low, parent, +1);
    }
    enter(uint64_t(link), raw, low, high);
}

// Whether 23 bytes lie at the link's target; reports what lies there if not.
// The rules are the descent's.  What it takes for a free place (the end, or
// fewer than 23 bytes before it) is kept for the check to judge once it
// knows where the file's records end.
bool walk::link_reaches_record(size_t parent, link_side side, int32_t link) {
    switch (hcb_classify_link(link, reader.descent_length())) {
        case hcb_link_kind::none:
            return false;
        case hcb_link_kind::negative:
            report_link(problem_kind::negative_link, parent, side, link, 0);
            return false;
        case hcb_link_kind::end:
        case hcb_link_kind::fragment:
            extras.free_links.push_back({path[parent].offset, side, link});
            return false;
        case hcb_link_kind::past_end:
            report_link(problem_kind::link_past_end, parent, side, link, 0);
            return false;
        case hcb_link_kind::record:
            break;
    }
    return true;
}

// Marks the target reached, unless another link reached it or its bytes first.
bool walk::claim_target(size_t parent, link_side side, int32_t link) {
    uint64_t other = 0;
    switch (reached.claim(uint64_t(link), &other)) {
        case claim_result::fresh:
            return true;
        case claim_result::same_record:
            if (reached.on_path(other)) {
                report_link(problem_kind::cycle, parent, side, link, other);
            } else {
                report_link(problem_kind::second_link, parent, side, link, other);
            }
            return false;
        case claim_result::overlap:
            report_link(problem_kind::link_into_record, parent, side, link, other);
            return false;
    }
    return false;
}

void walk::enter(uint64_t offset, const uint8_t raw[hcb_record_size], size_t low, size_t high) {
    walk_frame frame;
    frame.offset = offset;
    hcb_decode(raw, &frame.record);
    memcpy(frame.key, frame.record.call, hcb_field_size);
    frame.key[hcb_field_size] = 0;
    frame.low = low;
    frame.high = high;
    frame.next = stage::left_next;
    ++findings.reachable_records;
    if (has_key(raw)) extras.keys.push_back(folded_key(hcb_call_text(raw)));
    check_fields(frame);
    check_order(frame);
    reached.set_on_path(offset, true);
    path.push_back(frame);
}

void walk::check_fields(const walk_frame& frame) {
    const hcb_record& record = frame.record;
    bool call_ends = hcb_field_terminated(record.call);
    bool bbs_ends = hcb_field_terminated(record.bbs);
    if (!call_ends) report(problem(problem_kind::call_unterminated, frame.offset));
    if (!bbs_ends) report(problem(problem_kind::bbs_unterminated, frame.offset));
    // Only records this system created (status 0) are zero-filled, and the
    // format leaves the bytes of others as they are: a note, not a problem.
    if (record.status != 0) return;
    if (call_ends && !fill_is_zero(record.call)) {
        record_note(findings, {note_kind::call_fill, frame.offset});
    }
    if (bbs_ends && !fill_is_zero(record.bbs)) {
        record_note(findings, {note_kind::bbs_fill, frame.offset});
    }
}

void walk::check_order(const walk_frame& frame) {
    size_t bounds[2] = {frame.low, frame.high};
    for (int which = 0; which < 2; ++which) {
        size_t bound = bounds[which];
        if (bound == no_frame) continue;
        const walk_frame& above = path[bound];
        int order = hcb_key_compare(frame.key, above.key);
        problem_kind kind;
        if (order == 0) {
            kind = problem_kind::duplicate_key;
        } else if (which == 0 && order < 0) {
            kind = problem_kind::key_not_larger;
        } else if (which == 1 && order > 0) {
            kind = problem_kind::key_not_smaller;
        } else {
            continue;
        }
        tree_problem found = problem(kind, frame.offset);
        found.other = above.offset;
        memcpy(found.key, frame.key, problem_key_size);
        memcpy(found.other_key, above.key, problem_key_size);
        report(found);
        return;
    }
}

// Of two bounding frames, the one whose key bounds more tightly: the smaller
// key for an upper bound (wanted_sign -1), the larger for a lower one.
size_t walk::tighter(size_t bound, size_t candidate, int wanted_sign) const {
    if (bound == no_frame) return candidate;
    int order = hcb_key_compare(path[candidate].key, path[bound].key);
    return order * wanted_sign > 0 ? candidate : bound;
}

tree_problem walk::problem(problem_kind kind, uint64_t offset) const {
    return make_problem(kind, offset);
}

void walk::report_link(problem_kind kind, size_t parent, link_side side, int32_t link,
                       uint64_t other) {
    tree_problem found = problem(kind, path[parent].offset);
    found.side = side;
    found.link = link;
    found.other = other;
    report(found);
}

}  // namespace

void walk_tree(tree_reader& reader, record_map& reached, tree_findings& findings,
               tree_listener* listener, walk_extras& extras) {
    walk(reader, reached, findings, listener, extras).run();
}
