// SPDX-License-Identifier: MIT
// The table of held pieces: four-byte pieces of records on disk that the
// packed head does not hold (a link, or a piece of a record's texts),
// waiting to be written.  Open addressing with linear probing; a piece
// taken out shifts the pieces behind it back into its slot, so that every
// lookup after it still finds its piece.
#pragma once

#include <stdint.h>

#include "tree_store_sizes.h"

namespace held_pieces {

// A held piece: where its four bytes go (0 marks a free slot: no piece
// lies at 0) and what they are; packed, 10 bytes a slot.
struct __attribute__((packed)) piece {
    uint32_t at;
    uint8_t value[4];
    bool text;  // a piece of a record's texts, not a link
    bool done;  // written out, while the held pieces are
};

constexpr uint32_t slots = tree_store_sizes::link_slots;
// Held at most, so that probes stay short.
constexpr uint32_t most = slots / 4 * 3;

// The piece at `at`, or null.
piece* find(uint32_t at);
// Holds a piece at `at` (replacing one there); false when the table is full.
bool hold(uint32_t at, const uint8_t value[4], bool text);
// Takes the piece at `at` out.
void remove(uint32_t at);
// Takes out every link piece whose value leads into [from, to).
void remove_links_into(uint32_t from, uint32_t to);
// Every piece gone.
void clear();
uint32_t count();
// The slot's piece, or null for a free slot (a walk over the table).
piece* slot(uint32_t index);

// Puts every held piece that overlaps the record at place over its bytes.
void overlay(uint32_t place, uint8_t raw[23]);

// The bytes on disk of records that pieces are held for, kept in the tree
// memory (platform.h) so that the journal needs no read of them: a place
// and its 23 bytes a record, for as many records as pieces may be held.
constexpr uint32_t kept_size = 4 + 23;
constexpr uint32_t keep_bytes = most * kept_size;
// Keeps them at `offset` of the tree memory; none where `bytes` is short.
void keep_in(uint32_t offset, uint32_t bytes);
// Keeps the record's bytes on disk, raw, before its first piece is held:
// nothing where a held piece overlaps it already (raw is then not all on
// disk) or there is no room.  Every piece gone forgets them (clear).
void keep_old(uint32_t place, const uint8_t raw[23]);
uint32_t kept();
// The kept record at index: its place, and its bytes into raw.
uint32_t kept_record(uint32_t index, uint8_t raw[23]);

}  // namespace held_pieces
