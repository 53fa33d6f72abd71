// SPDX-License-Identifier: MIT
// The stretches no reached record covers, stepped through (unreached_records.h).
#include "unreached_records.h"

#include "folded_key.h"

namespace {

// Links are signed 32-bit, so no record starts at or past 2^31.
constexpr uint64_t record_starts_end = uint64_t(0x80000000u);

enum class window { keyed, other, failed };

// Reads one 23-byte window and sorts it; raw holds the bytes only when the result is not failed.
window look(tree_reader& reader, uint64_t at, uint8_t raw[hcb_record_size]) {
    if (reader.read(at, raw) != read_status::whole) return window::failed;
    return has_key(raw) ? window::keyed : window::other;
}

// Returns false once a read failed.
bool step_through(tree_reader& reader, uint64_t from, uint64_t to, const unreached_record& found) {
    if (to > record_starts_end + hcb_record_size) to = record_starts_end + hcb_record_size;
    if (to <= from) return true;
    // A 46-byte stretch is whole, two places; one of 50 bytes has 4 left over.
    bool whole = (to - from) % hcb_record_size == 0;
    uint8_t raw[hcb_record_size];
    uint64_t at = from;
    for (; at + hcb_record_size <= to; at += hcb_record_size) {
        window seen = look(reader, at, raw);
        if (seen == window::failed) {
            found(at, raw, false);
            return false;
        }
        if (seen == window::keyed) found(at, raw, true);
        // In a whole stretch a window without a key is just passed over; otherwise the fragment
        // may begin here, and later steps from this end would be misaligned.
        if (seen != window::keyed && !whole) break;
    }
    if (whole) return true;
    // Back from the end, up to the windows already stepped on.
    uint64_t forward_end = at;
    uint64_t back = to;
    uint64_t first_back = to;
    while (back >= forward_end + hcb_record_size) {
        back -= hcb_record_size;
        window seen = look(reader, back, raw);
        if (seen == window::failed) {
            found(back, raw, false);
            return false;
        }
        if (seen != window::keyed) break;
        first_back = back;
    }
    // The backward pass only located the first record of the run; reading it again forwards
    // reports it in file order without storing it. If none was found, first_back is still to and
    // the loop does not run.
    for (uint64_t place = first_back; place < to; place += hcb_record_size) {
        if (reader.read(place, raw) != read_status::whole) {
            found(place, raw, false);
            return false;
        }
        found(place, raw, true);
    }
    return true;
}

}  // namespace

void find_unreached_records(tree_reader& reader, const record_map& reached,
                            const unreached_record& found) {
    uint64_t covered_to = 0;
    uint64_t start;
    while (reached.next_reached(covered_to, &start)) {
        // Adjacent reached records leave an empty stretch, which returns true at once; a failed
        // read ends the whole search.
        if (!step_through(reader, covered_to, start, found)) return;
        covered_to = start + hcb_record_size;
    }
    step_through(reader, covered_to, reader.length(), found);
}
