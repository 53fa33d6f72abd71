// SPDX-License-Identifier: MIT
// The salvage of a damaged tree: a walk from the root over the links that
// can be trusted, then a sweep of the stretches between the records it
// reached for records that no trusted link reached.  The sweep follows the
// file's real record boundaries: a record starts where the one before it
// ends, so in a stretch between two reached records (or the file's start
// and end) records stand at 23-byte steps from either end; a stretch whose
// length is no multiple of 23 holds a fragment, and the steps from both
// ends stop where it lies.
#include <string.h>

#include <algorithm>
#include <set>
#include <unordered_map>

#include "byte_order.h"
#include "hcb_descent.h"
#include "output.h"
#include "tree_records.h"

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

// A key as the key order sees it (small letters as capitals), in one word.
uint64_t folded_key(const char* call) {
    uint64_t key = 0;
    for (uint32_t i = 0; i < hcb_field_size - 1 && call[i] != 0; ++i) {
        char c = call[i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        key |= uint64_t(uint8_t(c)) << (8 * i);
    }
    return key;
}

// Why the 23 bytes of a record cannot be trusted; nullptr when they can.
const char* unsound_reason(const uint8_t raw[hcb_record_size]) {
    if (!hcb_field_terminated(hcb_call_text(raw))) return "call field has no terminating zero";
    if (!hcb_field_terminated(hcb_bbs_text(raw))) return "bbs field has no terminating zero";
    if (hcb_call_text(raw)[0] == 0) return "the call field is empty";
    return nullptr;
}

class salvage {
public:
    salvage(tree_reader& file, gathered_tree& into) : reader(file), places(file), gathered(into) {}

    void walk();
    void sweep();

private:
    struct frame {
        hcb_descent descent;
        uint32_t depth;
        int next_side;  // 0: left, 1: right, 2: both done
    };

    void note(uint64_t offset, const std::string& text) {
        gathered.notes.push_back({offset, text});
    }
    bool reached(hcb_descent& descent, hcb_met met, uint32_t depth, uint64_t owner,
                 const char* side, int32_t link_value);
    bool keep(const uint8_t raw[hcb_record_size], uint64_t offset);

    enum class window { record, visited, not_record, unsound };
    window look(uint32_t offset, uint8_t raw[hcb_record_size], const char** reason);
    bool link_can_lead(int32_t link) const;
    void sweep_stretch(uint32_t start, uint32_t end, std::vector<uint32_t>& found);

    tree_reader& reader;
    salvage_reader places;
    gathered_tree& gathered;
    std::unordered_map<uint64_t, uint64_t> kept_at;  // folded key -> offset
    std::vector<frame> path;
    std::vector<uint32_t> anchors;  // sound records the walk reached, sorted by sweep()
};

bool salvage::keep(const uint8_t raw[hcb_record_size], uint64_t offset) {
    uint64_t key = folded_key(hcb_call_text(raw));
    auto taken = kept_at.find(key);
    if (taken != kept_at.end()) {
        note(offset, "dropped: key " + printable_text(hcb_call_text(raw)) +
                         " is also the key of the record kept from " +
                         std::to_string(taken->second));
        ++gathered.dropped_records;
        return false;
    }
    kept_at.emplace(key, offset);
    kept_record kept;
    kept.offset = offset;
    memcpy(kept.bytes, raw, kept_bytes);
    gathered.records.push_back(kept);
    return true;
}

// What the link from owner led to; true when a record to walk on stands
// in descent.
bool salvage::reached(hcb_descent& descent, hcb_met met, uint32_t depth, uint64_t owner,
                      const char* side, int32_t link_value) {
    auto link = [&]() { return std::string(side) + " link " + std::to_string(link_value) + " "; };
    switch (met) {
        case hcb_met::no_link:
            return false;
        case hcb_met::read_failed:
            gathered.read_failed = true;
            return false;
        case hcb_met::free_place:
            if (descent.place < descent.length) {
                note(owner,
                     "not followed: " + link() + "leads to a fragment at the end of the file");
            } else if (depth > 1) {
                note(owner, "not followed: " + link() + "leads to the end of the file");
            }
            return false;
        case hcb_met::damage:
            break;
        case hcb_met::record:
            if (hcb_call_text(descent.raw)[0] == 0) {
                note(descent.place, "dropped: the call field is empty; its links not followed");
                ++gathered.dropped_records;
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
            note(owner, "not followed: " + link() + "is negative");
            break;
        case hcb_damage::link_past_end:
            note(owner, "not followed: " + link() + "lies past the end of the file");
            break;
        case hcb_damage::place_seen_before:
        case hcb_damage::too_many_steps:
            note(owner,
                 "not followed: " + link() + "leads to a place already visited, or into one");
            break;
        case hcb_damage::field_unterminated:
            note(descent.place, std::string("dropped: ") + unsound_reason(descent.raw) +
                                    "; its links not followed");
            ++gathered.dropped_records;
            break;
        case hcb_damage::none:
            break;
    }
    return false;
}

// Depth first from the root, left subtree before right, one frame a level.
void salvage::walk() {
    frame root;
    hcb_met met = hcb_descent_begin(root.descent, places);
    if (!reached(root.descent, met, 1, 0, "root", 0)) return;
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
        const char* side = top.next_side == 0 ? "left" : "right";
        ++top.next_side;
        frame child = top;
        child.depth = top.depth + 1;
        child.next_side = 0;
        int32_t link_value = read_le32(top.descent.raw + link_at);
        uint64_t owner = top.descent.place;
        met = hcb_descent_follow(child.descent, places, link_at);
        if (reached(child.descent, met, child.depth, owner, side, link_value)) {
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
salvage::window salvage::look(uint32_t offset, uint8_t raw[hcb_record_size], const char** reason) {
    if (places.visited_at(offset)) return window::visited;
    if (places.overlaps_visited(offset)) return window::not_record;
    if (reader.read(offset, raw) != hcb_read_result::whole) {
        gathered.read_failed = true;
        return window::not_record;
    }
    *reason = unsound_reason(raw);
    if (*reason != nullptr) return window::unsound;
    if (!link_can_lead(read_le32(raw + hcb_left_at)) ||
        !link_can_lead(read_le32(raw + hcb_right_at))) {
        *reason = "a link that no record could hold";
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
    const char* reason = nullptr;
    uint32_t from = start;
    for (; from + hcb_record_size <= end && !gathered.read_failed; from += hcb_record_size) {
        window seen = look(from, raw, &reason);
        if (seen == window::record) found.push_back(from);
        if (seen == window::unsound && whole) {
            note(from, std::string("dropped: not a sound record (") + reason + ")");
            ++gathered.dropped_records;
        }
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
    std::string where = to == places.length ? " at the end of the file" : ", not a record";
    note(from, "dropped: a fragment of " + std::to_string(to - from) + " bytes" + where);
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
            note(found[i], "kept: key " + printable_text(hcb_call_text(raw)) +
                               ", a sound record that no link reaches");
        }
    }
}

}  // namespace

gathered_tree salvage_tree(tree_reader& reader) {
    gathered_tree gathered;
    salvage run(reader, gathered);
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
