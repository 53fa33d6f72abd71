// SPDX-License-Identifier: MIT
// The salvage of a damaged tree: a walk from the root over the links that
// can be trusted, then a sweep of the stretches between the records it
// reached for records that no trusted link reached.  The sweep follows the
// file's real record boundaries: a record starts where the one before it
// ends, so in a stretch between two reached records (or the file's start
// and end) records stand at 23-byte steps from either end; a stretch whose
// length is no multiple of 23 holds a fragment, and the steps from both
// ends stop where it lies.  What it meets is kept as data (salvage_event).
#include <string.h>

#include <algorithm>
#include <set>
#include <unordered_map>

#include "byte_order.h"
#include "folded_key.h"
#include "hcb_descent.h"
#include "tree_salvage.h"

namespace {

// The descent's reader: every place read is remembered, so that no link
// leads the walk to a place twice, nor into the bytes of a record it read.
// Places at multiples of 23 in a bit table, any other in an ordered set.
class salvage_reader {
public:
    explicit salvage_reader(tree_reader& file)
        : length(file.descent_length()), reader(file), aligned(length / hcb_record_size + 2) {}

    uint32_t length;

    hcb_read_result read(uint32_t offset, uint8_t raw[hcb_record_size]) {
        return reader.read(offset, raw);
    }

    bool seen_before(uint32_t offset) {
        if (overlaps_visited(offset)) return true;
        if (offset % hcb_record_size != 0) {
            unaligned.insert(offset);
        } else {
            aligned[offset / hcb_record_size] = true;
        }
        return false;
    }

    bool visited_at(uint32_t offset) const {
        if (offset % hcb_record_size == 0) return aligned[offset / hcb_record_size];
        return unaligned.count(offset) != 0;
    }

    // Whether the 23 bytes at offset share a byte with a place read before.
    bool overlaps_visited(uint32_t offset) const {
        uint32_t slot = offset / hcb_record_size;
        if (aligned[slot]) return true;
        if (offset % hcb_record_size != 0 && aligned[slot + 1]) return true;
        auto next =
            unaligned.lower_bound(offset > hcb_record_size ? offset - hcb_record_size + 1 : 0);
        return next != unaligned.end() && *next < uint64_t(offset) + hcb_record_size;
    }

private:
    tree_reader& reader;
    std::vector<bool> aligned;
    std::set<uint32_t> unaligned;
};

// Why the 23 bytes of a record cannot be trusted, as the event of a
// reached record (the sweep's are the next three); found when they can.
struct unsoundness {
    salvage_event event;
    uint64_t field;  // 0 call, 1 bbs
};

unsoundness unsound_reason(const uint8_t raw[hcb_record_size]) {
    if (!hcb_field_terminated(hcb_call_text(raw))) return {salvage_event::reached_unterminated, 0};
    if (!hcb_field_terminated(hcb_bbs_text(raw))) return {salvage_event::reached_unterminated, 1};
    if (hcb_call_text(raw)[0] == 0) return {salvage_event::reached_empty_call, 0};
    return {salvage_event::found, 0};
}

// 1 to 6 (or, with may_be_empty, 0 to 6) bytes 21h-7Eh, then a zero.
bool printable_field(const char* field, bool may_be_empty) {
    uint32_t n = 0;
    while (n < hcb_field_size && field[n] != 0) {
        uint8_t c = uint8_t(field[n]);
        if (c < 0x21 || c > 0x7E) return false;
        ++n;
    }
    return n < hcb_field_size && (may_be_empty || n > 0);
}

bool plausible(const uint8_t raw[hcb_record_size], uint64_t length) {
    if (!printable_field(hcb_call_text(raw), false) || !printable_field(hcb_bbs_text(raw), true)) {
        return false;
    }
    for (uint32_t at : {hcb_left_at, hcb_right_at}) {
        int32_t link = read_le32(raw + at);
        if (link != hcb_no_link && (link < 0 || uint64_t(link) > length)) return false;
    }
    return true;
}

class salvage {
public:
    salvage(tree_reader& file, gathered_tree& into, bool keep_notes)
        : reader(file), places(file), gathered(into), noting(keep_notes) {}

    void walk();
    void sweep();

private:
    struct frame {
        hcb_descent descent;
        uint32_t depth;
        int next_side;  // 0: left, 1: right, 2: both done
    };

    salvage_note& note(salvage_event event, uint64_t offset);
    void dropped(salvage_event event, uint64_t offset, uint64_t field = 0) {
        ++gathered.dropped_records;
        note(event, offset).other = field;
    }
    void not_followed(salvage_event event, uint64_t owner, link_side side, int32_t link) {
        salvage_note& n = note(event, owner);
        n.side = side;
        n.link = link;
    }
    bool arrived(hcb_descent& descent, hcb_met met, uint32_t depth, uint64_t owner, link_side side,
                 int32_t link_value);
    bool keep(const uint8_t raw[hcb_record_size], uint64_t offset);

    enum class window { record, visited, not_record, unsound };
    window look(uint32_t offset, uint8_t raw[hcb_record_size], unsoundness* reason);
    bool link_can_lead(int32_t link) const;
    void sweep_stretch(uint32_t start, uint32_t end, std::vector<uint32_t>& found);

    tree_reader& reader;
    salvage_reader places;
    gathered_tree& gathered;
    bool noting;
    salvage_note scratch;                            // the note not kept
    std::unordered_map<uint64_t, uint64_t> kept_at;  // folded key -> offset
    std::vector<frame> path;
    std::vector<uint32_t> anchors;  // sound records the walk reached, sorted by sweep()
};

// Counts the event and returns its note, kept when notes are asked for.
salvage_note& salvage::note(salvage_event event, uint64_t offset) {
    ++gathered.events[int(event)];
    salvage_note made;
    memset(&made, 0, sizeof made);
    made.event = event;
    made.offset = offset;
    made.side = link_side::none;
    if (!noting) {
        scratch = made;
        return scratch;
    }
    gathered.notes.push_back(made);
    return gathered.notes.back();
}

bool salvage::keep(const uint8_t raw[hcb_record_size], uint64_t offset) {
    uint64_t key = folded_key(hcb_call_text(raw));
    auto taken = kept_at.find(key);
    if (taken != kept_at.end()) {
        ++gathered.dropped_records;
        salvage_note& n = note(salvage_event::duplicate_key, offset);
        n.other = taken->second;
        memcpy(n.key, hcb_call_text(raw), hcb_field_size);
        return false;
    }
    kept_at.emplace(key, offset);
    kept_record kept;
    kept.offset = offset;
    memcpy(kept.bytes, raw, kept_bytes);
    gathered.records.push_back(kept);
    if (plausible(raw, reader.length())) ++gathered.plausible_records;
    return true;
}

// What the link from owner led to; true when a record to walk on stands
// in descent.
bool salvage::arrived(hcb_descent& descent, hcb_met met, uint32_t depth, uint64_t owner,
                      link_side side, int32_t link_value) {
    switch (met) {
        case hcb_met::no_link:
            return false;
        case hcb_met::read_failed:
            gathered.read_failed = true;
            return false;
        case hcb_met::free_place:
            // At the root: a file shorter than a record, an empty tree.
            if (depth == 1) return false;
            not_followed(descent.place < descent.length ? salvage_event::link_to_fragment
                                                        : salvage_event::link_to_end,
                         owner, side, link_value);
            return false;
        case hcb_met::damage:
            break;
        case hcb_met::record:
            if (hcb_call_text(descent.raw)[0] == 0) {
                dropped(salvage_event::reached_empty_call, descent.place);
                return false;
            }
            anchors.push_back(descent.place);
            if (keep(descent.raw, descent.place)) {
                ++gathered.reached;
                gathered.depth_sum += depth;
                if (depth > gathered.max_depth) gathered.max_depth = depth;
            }
            return true;
    }
    switch (descent.damage) {
        case hcb_damage::negative_link:
            not_followed(salvage_event::link_negative, owner, side, link_value);
            break;
        case hcb_damage::link_past_end:
            not_followed(salvage_event::link_past_end, owner, side, link_value);
            break;
        case hcb_damage::place_seen_before:
        case hcb_damage::too_many_steps:
            not_followed(salvage_event::link_seen, owner, side, link_value);
            break;
        case hcb_damage::field_unterminated: {
            unsoundness why = unsound_reason(descent.raw);
            dropped(why.event, descent.place, why.field);
            break;
        }
        case hcb_damage::none:
            break;
    }
    return false;
}

// Depth first from the root, left subtree before right, one frame a level.
void salvage::walk() {
    frame root;
    hcb_met met = hcb_descent_begin(root.descent, places);
    if (!arrived(root.descent, met, 1, 0, link_side::none, 0)) return;
    root.depth = 1;
    root.next_side = 0;
    path.push_back(root);
    while (!path.empty() && !gathered.read_failed) {
        frame& top = path.back();
        if (top.next_side == 2) {
            path.pop_back();
            continue;
        }
        uint32_t link_at = top.next_side == 0 ? hcb_left_at : hcb_right_at;
        link_side side = top.next_side == 0 ? link_side::left : link_side::right;
        ++top.next_side;
        frame child = top;
        child.depth = top.depth + 1;
        child.next_side = 0;
        int32_t link_value = read_le32(top.descent.raw + link_at);
        uint64_t owner = top.descent.place;
        met = hcb_descent_follow(child.descent, places, link_at);
        if (arrived(child.descent, met, child.depth, owner, side, link_value)) {
            path.push_back(child);
        }
    }
}

// Whether a link could have been written by veltrim or the station
// program: -1, the end of the file (an insertion broken off), or a place
// where a whole record fits that does not start inside a reached record.
bool salvage::link_can_lead(int32_t link) const {
    if (link == -1) return true;
    if (link < 0 || uint32_t(link) > places.length) return false;
    if (uint32_t(link) == places.length) return true;
    if (uint32_t(link) + hcb_record_size > places.length) return false;
    auto after = std::upper_bound(anchors.begin(), anchors.end(), uint32_t(link));
    if (after == anchors.begin()) return true;
    uint32_t before = *(after - 1);
    return before == uint32_t(link) || before + hcb_record_size <= uint32_t(link);
}

// What the 23 bytes at offset are: a record that could have been written, a
// place the walk read, a window that holds no record (a fragment lies in
// it, or it shares bytes with a place read), or one in a record's place
// that is not a sound record (reason says why).
salvage::window salvage::look(uint32_t offset, uint8_t raw[hcb_record_size], unsoundness* reason) {
    if (places.visited_at(offset)) return window::visited;
    if (places.overlaps_visited(offset)) return window::not_record;
    if (reader.read(offset, raw) != hcb_read_result::whole) {
        gathered.read_failed = true;
        return window::not_record;
    }
    *reason = unsound_reason(raw);
    if (reason->event == salvage_event::reached_unterminated) {
        reason->event = salvage_event::window_unterminated;
        return window::unsound;
    }
    if (reason->event == salvage_event::reached_empty_call) {
        reason->event = salvage_event::window_empty_call;
        return window::unsound;
    }
    if (!link_can_lead(read_le32(raw + hcb_left_at)) ||
        !link_can_lead(read_le32(raw + hcb_right_at))) {
        reason->event = salvage_event::window_bad_link;
        return window::unsound;
    }
    return window::record;
}

// The stretch from start to end, both record boundaries: forward from start
// and back from end in 23-byte steps while records stand there.  Where the
// stretch is a whole number of records, every step is a record's place and
// one that holds none is a dropped record; otherwise the steps stop at the
// fragment, and what lies between them is bytes that are not records.
void salvage::sweep_stretch(uint32_t start, uint32_t end, std::vector<uint32_t>& found) {
    bool whole = (end - start) % hcb_record_size == 0;
    uint8_t raw[hcb_record_size];
    unsoundness reason = {salvage_event::found, 0};
    uint32_t from = start;
    for (; from + hcb_record_size <= end && !gathered.read_failed; from += hcb_record_size) {
        window seen = look(from, raw, &reason);
        if (seen == window::record) found.push_back(from);
        if (seen == window::unsound && whole) dropped(reason.event, from, reason.field);
        if (seen == window::not_record || (seen == window::unsound && !whole)) break;
    }
    uint32_t to = end;
    while (to >= from + hcb_record_size && !gathered.read_failed) {
        window seen = look(to - hcb_record_size, raw, &reason);
        if (seen != window::record && seen != window::visited) break;
        to -= hcb_record_size;
        if (seen == window::record) found.push_back(to);
    }
    if (to <= from || gathered.read_failed) return;
    gathered.fragment_bytes += to - from;
    // A file shorter than one record is an empty tree, not a dropped one.
    if (start == 0 && end == places.length && end < hcb_record_size) return;
    salvage_note& n = note(salvage_event::fragment, from);
    n.other = to - from;
    n.at_end = to == places.length;
}

// Every stretch that no reached record covers; the records found there are
// kept from the end of the file towards its start, while their keys are
// not kept yet, so that a later record wins over an earlier one (an
// insertion appends).
void salvage::sweep() {
    std::sort(anchors.begin(), anchors.end());
    std::vector<uint32_t> found;
    uint32_t from = 0;
    for (uint32_t anchor : anchors) {
        if (anchor > from) sweep_stretch(from, anchor, found);
        from = anchor + hcb_record_size;
    }
    if (places.length > from) sweep_stretch(from, places.length, found);
    std::sort(found.begin(), found.end());
    uint8_t raw[hcb_record_size];
    for (size_t i = found.size(); i-- > 0 && !gathered.read_failed;) {
        if (reader.read(found[i], raw) != hcb_read_result::whole) {
            gathered.read_failed = true;
            return;
        }
        if (keep(raw, found[i])) {
            memcpy(note(salvage_event::found, found[i]).key, hcb_call_text(raw), hcb_field_size);
        }
    }
}

}  // namespace

gathered_tree salvage_tree(tree_reader& reader, bool keep_notes) {
    gathered_tree gathered;
    salvage run(reader, gathered, keep_notes);
    run.walk();
    if (!gathered.read_failed) run.sweep();
    sort_by_key(gathered.records);
    uint64_t kept = uint64_t(gathered.records.size()) * hcb_record_size;
    gathered.dropped_bytes = reader.length() > kept ? reader.length() - kept : 0;
    std::stable_sort(
        gathered.notes.begin(), gathered.notes.end(),
        [](const salvage_note& a, const salvage_note& b) { return a.offset < b.offset; });
    return gathered;
}
