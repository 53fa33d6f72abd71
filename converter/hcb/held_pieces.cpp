// SPDX-License-Identifier: MIT
// The table of held pieces (held_pieces.h).
#include "held_pieces.h"

#include "platform.h"

namespace held_pieces {
namespace {

constexpr uint32_t slot_bits = __builtin_ctz(slots);
constexpr uint32_t mask = slots - 1;

struct table_state {
    piece table[slots];
    uint32_t held;
    uint32_t kept_at;    // the kept records' offset in the tree memory
    uint32_t kept_most;  // records that room holds: most, or 0
    uint32_t kept;
};

table_state state;

uint32_t home_of(uint32_t at) {
    if (slot_bits == 0) return 0;
    return (at * 2654435761u) >> (32 - slot_bits);
}

// The slot that holds `at`, or the free slot where it would go.
uint32_t slot_of(uint32_t at) {
    uint32_t s = home_of(at);
    while (state.table[s].at != 0 && state.table[s].at != at) s = (s + 1) & mask;
    return s;
}

// Whether a piece whose home is `home` may stay at `j` once `hole` is free:
// its probe from home reaches j without passing the hole.
bool stays(uint32_t home, uint32_t hole, uint32_t j) {
    return hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
}

void remove_slot(uint32_t hole) {
    for (uint32_t j = (hole + 1) & mask; state.table[j].at != 0; j = (j + 1) & mask) {
        if (stays(home_of(state.table[j].at), hole, j)) continue;
        state.table[hole] = state.table[j];
        hole = j;
    }
    state.table[hole].at = 0;
    state.table[hole].done = false;
    --state.held;
}

uint32_t le32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

}  // namespace

piece* find(uint32_t at) {
    if (at == 0 || state.held == 0) return nullptr;
    piece* found = &state.table[slot_of(at)];
    return found->at == at ? found : nullptr;
}

bool hold(uint32_t at, const uint8_t value[4], bool text) {
    piece* p = &state.table[slot_of(at)];
    if (p->at == 0) {
        if (state.held == most) return false;
        p->at = at;
        ++state.held;
    }
    p->text = text;
    p->done = false;
    for (uint32_t i = 0; i < 4; ++i) p->value[i] = value[i];
    // Pieces that overlap it take its bytes.
    for (uint32_t d = 1; d < 4; ++d) {
        if (piece* after = find(at + d)) {
            for (uint32_t i = 0; i + d < 4; ++i) after->value[i] = value[i + d];
        }
        if (at <= d) continue;
        if (piece* before = find(at - d)) {
            for (uint32_t i = 0; i + d < 4; ++i) before->value[i + d] = value[i];
        }
    }
    return true;
}

void remove(uint32_t at) {
    if (find(at) != nullptr) remove_slot(slot_of(at));
}

void remove_links_into(uint32_t from, uint32_t to) {
    for (uint32_t s = 0; s < slots;) {
        const piece& p = state.table[s];
        uint32_t target = le32(p.value);
        if (p.at != 0 && !p.text && int32_t(target) >= 0 && target >= from && target < to) {
            remove_slot(s);  // the piece shifted into s is looked at next
            continue;
        }
        ++s;
    }
}

namespace {

// Whether a held piece overlaps the record at place.
bool overlapped(uint32_t place) {
    if (state.held == 0) return false;
    for (uint32_t at = place > 3 ? place - 3 : 1; at < place + 23; ++at) {
        if (find(at) != nullptr) return true;
    }
    return false;
}

}  // namespace

void keep_in(uint32_t offset, uint32_t bytes) {
    state.kept_at = offset;
    state.kept_most = bytes >= keep_bytes ? most : 0;
    state.kept = 0;
}

void keep_old(uint32_t place, const uint8_t raw[23]) {
    if (state.kept == state.kept_most || overlapped(place)) return;
    uint8_t bytes[kept_size];
    for (uint32_t i = 0; i < 4; ++i) bytes[i] = uint8_t(place >> (8 * i));
    for (uint32_t i = 0; i < 23; ++i) bytes[4 + i] = raw[i];
    platform::tree_memory_write(state.kept_at + state.kept * kept_size, bytes, kept_size);
    ++state.kept;
}

uint32_t kept() { return state.kept; }

uint32_t kept_record(uint32_t index, uint8_t raw[23]) {
    uint8_t bytes[kept_size];
    platform::tree_memory_read(state.kept_at + index * kept_size, bytes, kept_size);
    for (uint32_t i = 0; i < 23; ++i) raw[i] = bytes[4 + i];
    return le32(bytes);
}

void clear() {
    state.kept = 0;
    if (state.held == 0) return;
    for (uint32_t s = 0; s < slots; ++s) state.table[s].at = 0, state.table[s].done = false;
    state.held = 0;
}

uint32_t count() { return state.held; }

piece* slot(uint32_t index) { return state.table[index].at != 0 ? &state.table[index] : nullptr; }

void overlay(uint32_t place, uint8_t raw[23]) {
    if (state.held == 0) return;
    for (uint32_t at = place > 3 ? place - 3 : 1; at < place + 23; ++at) {
        const piece* held = find(at);
        if (held == nullptr) continue;
        for (uint32_t i = 0; i < 4; ++i) {
            if (at + i >= place && at + i < place + 23) raw[at + i - place] = held->value[i];
        }
    }
}

}  // namespace held_pieces
