// SPDX-License-Identifier: MIT
// The packed head of the tree file (tree_head.h).
#include "tree_head.h"

#include "platform.h"
#include "tree_store_sizes.h"

namespace tree_head {
namespace {

constexpr uint32_t record = hcb_record_size;
constexpr uint32_t field = hcb_field_size;
constexpr uint32_t symbols = 38;            // the zero, 0-9, A-Z and the underscore
constexpr uint32_t not_held = 0xFFFFFFFF;   // above every packed field
constexpr uint32_t places_most = 0xFFFFFE;  // a link packs as its place plus one in 24 bits

// A run of places 23 bytes apart: place number first + k is at start + 23 k.
// The last run goes on for as long as the file does.
struct run {
    uint32_t start;
    uint32_t first;
};

constexpr uint32_t runs_most = 16;
run run_table[runs_most];
uint32_t run_count = 0;
uint32_t place_count = 0;
uint32_t held_most = 0;            // places whose bytes the memory has room for
uint32_t changed_at = 0;           // where the changed bits begin in the memory
uint32_t texts_at = 0;             // where the texts' bits begin
uint32_t highest_link = 0;         // the highest place a packed link leads to, plus one
uint32_t changed_from = no_place;  // no bit is set below this place

uint8_t* flat = nullptr;

// The records read last, unpacked, by place number: a descent reads the
// same few levels near the root again and again.  None on DOS.
constexpr uint32_t cache_records = tree_store_sizes::cache_records;
struct cached_record {
    uint32_t index;
    bool with_bbs;  // false: the BBS reads as zeros here
    uint8_t raw[record];
};
constexpr uint32_t cache_slots = cache_records > 0 ? cache_records : 1;
cached_record cache[cache_slots];
uint32_t cache_used = cache_slots;  // no slot at or above this holds a record

void forget_cached(uint32_t index) {
    if (cache_records == 0) return;
    cached_record& slot = cache[index % cache_slots];
    if (slot.index == index) slot.index = no_place;
}

// Only the slots filled since the last time: a small tree clears a few.
void forget_all_cached() {
    uint32_t used = cache_used < cache_records ? cache_used : cache_records;
    for (uint32_t k = 0; k < used; ++k) cache[k].index = no_place;
    cache_used = 0;
}

void memory_read(uint32_t offset, void* into, uint16_t count) {
    if (flat != nullptr) {
        __builtin_memcpy(into, flat + offset, count);
    } else {
        platform::tree_memory_read(offset, into, count);
    }
}

void memory_write(uint32_t offset, const void* from, uint16_t count) {
    if (flat != nullptr) {
        __builtin_memcpy(flat + offset, from, count);
    } else {
        platform::tree_memory_write(offset, from, count);
    }
}

uint8_t symbol_of(uint8_t byte) {
    if (byte == 0) return 0;
    if (byte >= '0' && byte <= '9') return uint8_t(1 + byte - '0');
    if (byte >= 'A' && byte <= 'Z') return uint8_t(11 + byte - 'A');
    if (byte == '_') return 37;
    return symbols;
}

constexpr uint8_t byte_of(uint32_t symbol) {
    if (symbol == 0) return 0;
    if (symbol <= 10) return uint8_t('0' + symbol - 1);
    if (symbol <= 36) return uint8_t('A' + symbol - 11);
    return '_';
}

// A 7-byte text field as a number: its first six bytes as digits of base
// 38, most significant first.  False when it does not pack exactly.
bool pack_field(const uint8_t* bytes, uint32_t* packed) {
    if (bytes[field - 1] != 0) return false;
    uint32_t value = 0;
    bool ended = false;
    for (uint32_t i = 0; i + 1 < field; ++i) {
        uint32_t s = symbol_of(bytes[i]);
        if (s == symbols || (ended && s != 0)) return false;
        ended = ended || s == 0;
        value = value * symbols + s;
    }
    *packed = value;
    return true;
}

// Two symbols' bytes for each pair of base-38 digits, where there is room.
constexpr uint32_t pairs = tree_store_sizes::unpack_table ? symbols * symbols : 1;
struct pair_table {
    uint8_t bytes[pairs][2];
    constexpr pair_table() : bytes() {
        for (uint32_t p = 0; p < pairs && pairs > 1; ++p) {
            bytes[p][0] = byte_of(p / symbols);
            bytes[p][1] = byte_of(p % symbols);
        }
    }
};
constexpr pair_table pair_bytes;

void unpack_field(uint32_t packed, uint8_t* bytes) {
    if (pairs > 1) {
        constexpr uint32_t square = symbols * symbols;
        __builtin_memcpy(bytes, pair_bytes.bytes[packed / (square * square)], 2);
        __builtin_memcpy(bytes + 2, pair_bytes.bytes[packed / square % square], 2);
        __builtin_memcpy(bytes + 4, pair_bytes.bytes[packed % square], 2);
    } else {
        for (uint32_t i = field - 1; i-- > 0;) {
            bytes[i] = byte_of(packed % symbols);
            packed /= symbols;
        }
    }
    bytes[field - 1] = 0;
}

uint32_t le32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

void put_le32(uint8_t* bytes, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i) bytes[i] = uint8_t(value >> (8 * i));
}

// The run that holds place index.
const run& run_of_place(uint32_t index) {
    uint32_t r = run_count - 1;
    while (r > 0 && run_table[r].first > index) --r;
    return run_table[r];
}

// The place a link leads to, numbered as the runs number it; the last run
// numbers the places past the file's end too, so that a link to the end
// packs.  no_place when the link leads to no record's place.
uint32_t place_of_link(uint32_t offset) {
    if (run_count == 1 && run_table[0].start == 0) {
        uint32_t index = offset / record;
        return offset % record == 0 && index < places_most ? index : no_place;
    }
    if (run_count == 0) return no_place;
    uint32_t r = run_count - 1;
    while (r > 0 && run_table[r].start > offset) --r;
    const run& found = run_table[r];
    if (offset < found.start || (offset - found.start) % record != 0) return no_place;
    uint32_t index = found.first + (offset - found.start) / record;
    if (r + 1 < run_count && index >= run_table[r + 1].first) return no_place;
    return index < places_most ? index : no_place;
}

bool pack_link(const uint8_t* bytes, uint8_t* packed) {
    uint32_t link = le32(bytes);
    uint32_t value = 0;
    if (int32_t(link) != hcb_no_link) {
        if (int32_t(link) < 0) return false;
        uint32_t index = place_of_link(link);
        if (index == no_place) return false;
        value = index + 1;
        if (value > highest_link) highest_link = value;
    }
    packed[0] = uint8_t(value);
    packed[1] = uint8_t(value >> 8);
    packed[2] = uint8_t(value >> 16);
    return true;
}

uint32_t packed_link(const uint8_t* packed) {
    return uint32_t(packed[0]) | uint32_t(packed[1]) << 8 | uint32_t(packed[2]) << 16;
}

void unpack_link(const uint8_t* packed, uint8_t* bytes) {
    uint32_t value = packed_link(packed);
    put_le32(bytes, value == 0 ? 0xFFFFFFFF : offset_of(value - 1));
}

// The packed entry of raw, or false when it does not pack.
bool pack(const uint8_t* raw, uint8_t entry[packed_size]) {
    uint32_t call;
    uint32_t bbs;
    if (raw[hcb_status_at] != 0 || !pack_field(raw + hcb_call_at, &call) ||
        !pack_field(raw + hcb_bbs_at, &bbs) || !pack_link(raw + hcb_left_at, entry + 8) ||
        !pack_link(raw + hcb_right_at, entry + 11)) {
        return false;
    }
    put_le32(entry, call);
    put_le32(entry + 4, bbs);
    return true;
}

void store(uint32_t index, const uint8_t* raw) {
    forget_cached(index);
    uint8_t entry[packed_size];
    if (!pack(raw, entry)) put_le32(entry, not_held);
    memory_write(index * packed_size, entry, packed_size);
}

void mark_not_held(uint32_t index) {
    forget_cached(index);
    uint8_t entry[4];
    put_le32(entry, not_held);
    memory_write(index * packed_size, entry, 4);
}

// Entries whose links were numbered by a run that no longer numbers them
// (a new run began at place first) are no longer held.
void forget_links_from(uint32_t first) {
    if (highest_link <= first) return;
    forget_all_cached();
    uint32_t held = place_count < held_most ? place_count : held_most;
    for (uint32_t index = 0; index < held; ++index) {
        uint8_t entry[packed_size];
        memory_read(index * packed_size, entry, packed_size);
        if (le32(entry) == not_held) continue;
        if (packed_link(entry + 8) > first || packed_link(entry + 11) > first) {
            mark_not_held(index);
        }
    }
    highest_link = first;
}

// The word of 16 bits that holds place index's bit in the bits at `at`.
uint16_t read_word(uint32_t at, uint32_t index) {
    uint8_t word[2];
    memory_read(at + index / 16 * 2, word, 2);
    return uint16_t(word[0] | word[1] << 8);
}

void write_word(uint32_t at, uint32_t index, uint16_t bits) {
    uint8_t word[2] = {uint8_t(bits), uint8_t(bits >> 8)};
    memory_write(at + index / 16 * 2, word, 2);
}

uint16_t read_bits(uint32_t index) { return read_word(changed_at, index); }
void write_bits(uint32_t index, uint16_t bits) { write_word(changed_at, index, bits); }

}  // namespace

uint32_t bits_bytes(uint32_t records) { return (records + 15) / 16 * 2; }

void start(uint32_t granted_bytes) {
    flat = platform::tree_memory_address();
    // Each record: its entry and its bits, each kind of bit in words of 16
    // after the entries.
    constexpr uint32_t kinds = tree_store_sizes::links_alone ? 2 : 1;
    uint32_t room = granted_bytes < 0xF0000000u ? granted_bytes : 0xF0000000u;
    uint32_t most = room / (packed_size * 8 + kinds) * 8;
    while (most < places_most && (most + 1) * packed_size + kinds * bits_bytes(most + 1) <= room)
        ++most;
    held_most = most < places_most ? most : places_most;
    changed_at = held_most * packed_size;
    texts_at = changed_at + bits_bytes(held_most);
    run_count = 0;
    place_count = 0;
    highest_link = 0;
    changed_from = no_place;
    forget_all_cached();
    // The bits are cleared as places are numbered (add).
}

uint32_t capacity() { return held_most; }

uint32_t places() { return place_count; }

uint32_t runs() { return run_count; }

uint32_t first_of_last_run() { return run_count > 0 ? run_table[run_count - 1].first : 0; }

bool starts_run(uint32_t offset) {
    if (place_count >= places_most || run_count == runs_most) return false;
    return run_count == 0 || offset_of(place_count) < offset;
}

bool add(uint32_t offset, const uint8_t* raw) {
    if (place_count >= places_most) return false;
    bool continues = run_count > 0 && offset_of(place_count) == offset;
    if (!continues) {
        if (!starts_run(offset)) return false;
        run_table[run_count++] = run{offset, place_count};
        forget_links_from(place_count);
    }
    uint32_t index = place_count++;
    if (index >= held_most) return true;
    if (index % 16 == 0) {
        write_bits(index, 0);
        if (tree_store_sizes::links_alone) write_word(texts_at, index, 0);
    }
    if (raw != nullptr) {
        store(index, raw);
    } else {
        mark_not_held(index);
    }
    return true;
}

bool replace(uint32_t offset, const uint8_t raw[hcb_record_size]) {
    uint32_t index = place_at(offset);
    uint8_t entry[packed_size];
    if (index >= held_most || !pack(raw, entry)) return false;
    forget_cached(index);
    memory_write(index * packed_size, entry, packed_size);
    return true;
}

bool replace_links(uint32_t offset, const uint8_t raw[hcb_record_size]) {
    uint32_t index = place_at(offset);
    uint8_t links[6];
    if (index >= held_most || !pack_link(raw + hcb_left_at, links) ||
        !pack_link(raw + hcb_right_at, links + 3)) {
        return false;
    }
    forget_cached(index);
    memory_write(index * packed_size + 8, links, sizeof links);
    return true;
}

uint32_t place_at(uint32_t offset) {
    uint32_t index = place_of_link(offset);
    return index < place_count ? index : no_place;
}

uint32_t offset_of(uint32_t index) {
    if (run_count == 1) return run_table[0].start + index * record;
    const run& found = run_of_place(index);
    return found.start + (index - found.first) * record;
}

bool get(uint32_t offset, uint8_t raw[hcb_record_size], bool with_bbs) {
    uint32_t index = place_at(offset);
    if (index >= held_most) return false;
    cached_record* slot = cache_records > 0 ? &cache[index % cache_slots] : nullptr;
    if (slot != nullptr && slot->index == index && (slot->with_bbs || !with_bbs)) {
        __builtin_memcpy(raw, slot->raw, record);
        return true;
    }
    uint8_t entry[packed_size];
    memory_read(index * packed_size, entry, packed_size);
    uint32_t call = le32(entry);
    if (call == not_held) return false;
    raw[hcb_status_at] = 0;
    unpack_field(call, raw + hcb_call_at);
    unpack_link(entry + 8, raw + hcb_left_at);
    unpack_link(entry + 11, raw + hcb_right_at);
    if (with_bbs) {
        unpack_field(le32(entry + 4), raw + hcb_bbs_at);
    } else {
        __builtin_memset(raw + hcb_bbs_at, 0, hcb_field_size);
    }
    if (slot != nullptr) {
        if (index % cache_slots >= cache_used) cache_used = index % cache_slots + 1;
        slot->index = index;
        slot->with_bbs = with_bbs;
        __builtin_memcpy(slot->raw, raw, record);
    }
    return true;
}

bool put(uint32_t offset, const uint8_t raw[hcb_record_size]) {
    uint32_t index = place_at(offset);
    if (index >= held_most) return false;
    store(index, raw);
    uint8_t entry[4];
    memory_read(index * packed_size, entry, 4);
    return le32(entry) != not_held;
}

void forget(uint32_t offset, uint32_t count) {
    if (count == 0 || run_count == 0) return;
    uint64_t end = uint64_t(offset) + count;
    uint32_t held = place_count < held_most ? place_count : held_most;
    for (uint32_t r = 0; r < run_count; ++r) {
        uint32_t first = run_table[r].first;
        uint32_t last = r + 1 < run_count ? run_table[r + 1].first : held;
        if (last > held) last = held;
        uint32_t start = run_table[r].start;
        if (first >= last || end <= start) continue;
        // The places of this run whose 23 bytes overlap [offset, end).
        uint32_t from = offset < start + record ? 0 : (offset - start - record) / record + 1;
        for (uint32_t k = first + from; k < last; ++k) {
            uint64_t at = start + uint64_t(k - first) * record;
            if (at >= end) break;
            if (at + record > offset) mark_not_held(k);
        }
    }
}

void cut_to(uint32_t end) {
    while (run_count > 0 && run_table[run_count - 1].start >= end) {
        place_count = run_table[run_count - 1].first;
        --run_count;
    }
    if (run_count == 0) {
        place_count = 0;
        return;
    }
    const run& last = run_table[run_count - 1];
    uint32_t fit = (end - last.start) / record;
    if (last.first + fit < place_count) place_count = last.first + fit;
    // Links numbered for places now gone may be numbered anew.
    forget_links_from(place_count);
}

void mark_changed(uint32_t index) {
    if (index >= held_most) return;
    write_bits(index, uint16_t(read_bits(index) | 1u << (index % 16)));
    if (changed_from == no_place || index < changed_from) changed_from = index;
}

void mark_texts_changed(uint32_t index) {
    mark_changed(index);
    if (!tree_store_sizes::links_alone || index >= held_most) return;
    write_word(texts_at, index, uint16_t(read_word(texts_at, index) | 1u << (index % 16)));
}

void clear_changed(uint32_t index) {
    if (index >= held_most) return;
    uint16_t bit = uint16_t(1u << (index % 16));
    write_bits(index, uint16_t(read_bits(index) & ~bit));
    if (!tree_store_sizes::links_alone) return;
    uint16_t texts = read_word(texts_at, index);
    if ((texts & bit) != 0) write_word(texts_at, index, uint16_t(texts & ~bit));
}

bool changed(uint32_t index) {
    return index < held_most && (read_bits(index) >> (index % 16) & 1) != 0;
}

bool texts_changed(uint32_t index) {
    if (!tree_store_sizes::links_alone) return true;
    return index < held_most && (read_word(texts_at, index) >> (index % 16) & 1) != 0;
}

uint32_t next_changed(uint32_t index) {
    if (changed_from == no_place) return no_place;
    if (index < changed_from) index = changed_from;
    uint32_t end = place_count < held_most ? place_count : held_most;
    while (index < end) {
        uint16_t bits = uint16_t(read_bits(index) >> (index % 16));
        if (bits != 0) return index + uint32_t(__builtin_ctz(bits));
        index = (index / 16 + 1) * 16;
    }
    return no_place;
}

void changes_written() { changed_from = no_place; }

}  // namespace tree_head
