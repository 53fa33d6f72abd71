// SPDX-License-Identifier: MIT
// One byte per 23-byte slot of the file: where a reached record starts.
#include "record_map.h"

#include "hcb_record.h"

namespace {

constexpr uint8_t start_bits = 0x1F;
constexpr uint8_t path_bit = 0x80;
// Links are signed 32-bit, so no record starts at or past 2^31.
constexpr uint64_t reachable_end = uint64_t(0x80000000u) + hcb_record_size;

}  // namespace

record_map::record_map(uint64_t file_length) {
    uint64_t covered = file_length < reachable_end ? file_length : reachable_end;
    slots.assign(size_t(covered / hcb_record_size + 2), 0);
}

bool record_map::start_in_slot(uint64_t slot, uint32_t* start) const {
    if (slot >= slots.size()) return false;
    uint8_t mark = slots[size_t(slot)] & start_bits;
    if (mark == 0) return false;
    *start = uint32_t(mark - 1);
    return true;
}

claim_result record_map::claim(uint64_t offset, uint64_t* other) {
    uint64_t slot = offset / hcb_record_size;
    uint32_t within = uint32_t(offset % hcb_record_size);
    uint32_t start;
    if (start_in_slot(slot, &start)) {
        *other = slot * hcb_record_size + start;
        return start == within ? claim_result::same_record : claim_result::overlap;
    }
    if (slot > 0 && start_in_slot(slot - 1, &start) && start > within) {
        *other = (slot - 1) * hcb_record_size + start;
        return claim_result::overlap;
    }
    if (start_in_slot(slot + 1, &start) && start < within) {
        *other = (slot + 1) * hcb_record_size + start;
        return claim_result::overlap;
    }
    slots[size_t(slot)] = uint8_t(within + 1);
    return claim_result::fresh;
}

void record_map::set_on_path(uint64_t offset, bool on_path) {
    uint8_t& mark = slots[size_t(offset / hcb_record_size)];
    mark = on_path ? uint8_t(mark | path_bit) : uint8_t(mark & ~path_bit);
}

bool record_map::on_path(uint64_t offset) const {
    return (slots[size_t(offset / hcb_record_size)] & path_bit) != 0;
}

bool record_map::next_reached(uint64_t from, uint64_t* offset) const {
    for (uint64_t slot = from / hcb_record_size; slot < slots.size(); ++slot) {
        uint32_t start;
        if (!start_in_slot(slot, &start)) continue;
        uint64_t found = slot * hcb_record_size + start;
        if (found < from) continue;
        *offset = found;
        return true;
    }
    return false;
}
