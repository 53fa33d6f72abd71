// SPDX-License-Identifier: MIT
// The head's load (head_load.h).
#include "head_load.h"

#include "hcb_record.h"
#include "tree_head.h"

namespace head_load {
namespace {

constexpr uint32_t record = hcb_record_size;
constexpr uint32_t nowhere = 0xFFFFFFFF;
// Link targets past a fragment that the load looks out for.
constexpr uint32_t pending_most = 8;

// The smallest link targets seen that do not fall on the run being read:
// a fragment lies before them, and a new run starts there.
struct pending_targets {
    uint32_t target[pending_most];
    uint32_t count;
};

uint32_t le32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

void note_target(pending_targets& p, uint32_t target) {
    uint32_t k = 0;
    while (k < p.count && p.target[k] < target) ++k;
    if (k < p.count && p.target[k] == target) return;
    if (k == pending_most) return;
    if (p.count < pending_most) ++p.count;
    for (uint32_t j = p.count - 1; j > k; --j) p.target[j] = p.target[j - 1];
    p.target[k] = target;
}

// The next target past at, or nowhere; targets at or before it are done.
uint32_t next_target(pending_targets& p, uint32_t at) {
    uint32_t done = 0;
    while (done < p.count && p.target[done] <= at) ++done;
    for (uint32_t k = done; k < p.count; ++k) p.target[k - done] = p.target[k];
    p.count -= done;
    return p.count > 0 ? p.target[0] : nowhere;
}

void note_links(pending_targets& p, const uint8_t* raw, uint32_t at, uint32_t length) {
    if (!hcb_record_sound(raw)) return;
    for (uint32_t f = hcb_left_at; f <= hcb_right_at; f += hcb_right_at - hcb_left_at) {
        uint32_t target = le32(raw + f);
        if (int32_t(target) < 0 || target <= at || target >= length) continue;
        if ((target - at) % record != 0) note_target(p, target);
    }
}

// Every record where it lies; past the memory's room the places are only
// numbered.
bool load_places(platform::handle tree, uint32_t length, uint8_t* buffer, uint32_t buffer_size) {
    pending_targets pending = {{}, 0};
    uint32_t at = 0;
    while (length - at >= record && tree_head::places() < tree_head::capacity()) {
        uint32_t wanted = (length - at) / record * record;
        if (wanted > buffer_size) wanted = buffer_size;
        if (platform::read_at(tree, at, buffer, wanted) != int32_t(wanted)) return false;
        uint32_t k = 0;
        for (; k < wanted && tree_head::places() < tree_head::capacity(); k += record) {
            uint32_t target = next_target(pending, at + k);
            if (target < at + k + record) break;
            if (!tree_head::add(at + k, buffer + k)) return true;
            note_links(pending, buffer + k, at + k, length);
        }
        uint32_t target = next_target(pending, at + k);
        at = k < wanted && target < at + k + record ? target : at + k;
    }
    while (length - at >= record && tree_head::add(at, nullptr)) at += record;
    return true;
}

// Records before a fragment that link past it were read before the run
// there began: read once more, now that every run is known.
bool load_again_before(platform::handle tree, uint32_t end, uint8_t* buffer, uint32_t buffer_size) {
    uint32_t held =
        tree_head::places() < tree_head::capacity() ? tree_head::places() : tree_head::capacity();
    uint8_t raw[record];
    uint32_t index = 0;
    while (index < held) {
        uint32_t offset = tree_head::offset_of(index);
        if (offset >= end) return true;
        // As many places of this run as the buffer takes.
        uint32_t count = 1;
        while (index + count < held && (count + 1) * record <= buffer_size &&
               tree_head::offset_of(index + count) == offset + count * record) {
            ++count;
        }
        if (platform::read_at(tree, offset, buffer, count * record) != int32_t(count * record)) {
            return false;
        }
        for (uint32_t k = 0; k < count; ++k) {
            if (!tree_head::get(offset + k * record, raw))
                tree_head::put(offset + k * record, buffer + k * record);
        }
        index += count;
    }
    return true;
}

}  // namespace

bool load(platform::handle tree, uint32_t length, uint8_t* buffer, uint32_t buffer_size) {
    if (!load_places(tree, length, buffer, buffer_size)) return false;
    if (tree_head::runs() <= 1) return true;
    return load_again_before(tree, tree_head::offset_of(tree_head::first_of_last_run()), buffer,
                             buffer_size);
}

}  // namespace head_load
