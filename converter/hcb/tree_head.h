// SPDX-License-Identifier: MIT
// The tree's records held packed in the tree memory (platform.h), so that a
// descent reads most records without asking the file.
//
// Each record takes 14 bytes instead of 23: its two text fields, up to six
// capitals, digits or underscores with zeros after them, as numbers below
// 38^6 (4 bytes each), and its two links, -1 or the place of a record, as
// that place's number plus one (3 bytes each).  A record that does not pack
// so exactly (a status other than 0, other bytes, a link to no record's
// place) is marked as not held, and its reads go to the file.
//
// Places are numbered in runs.  Records follow one another in the file, 23
// bytes apart, except where a fragment (a record cut short by a full disk)
// shifts all that follow: a new run of places then starts where the next
// record does.  So a tree whose records do not start at multiples of 23
// is held like any other.  Runs start where the file is read past a
// fragment (at the place a link leads to) and where the file grows at an
// offset that does not continue the last run.
//
// Beside each record the head keeps a bit set while the record as held
// differs from the record on disk (a changed link or text), and on a host
// (tree_store_sizes::links_alone) a second one set while its texts differ
// too.  Those records are written from here (tree_store.h), their links
// alone where only links changed.  The head is the file as written.
// The memory is reached through copies, so the same code serves a flat
// host (the memory's address) and DOS (far and extended memory).
#pragma once

#include <stdint.h>

#include "hcb_record.h"

namespace tree_head {

constexpr uint32_t packed_size = 14;
constexpr uint32_t no_place = 0xFFFFFFFF;

// Starts an empty head in granted bytes of tree memory.
void start(uint32_t granted_bytes);

// The records the memory holds at most.
uint32_t capacity();

// The file's next record lies at offset: it gets the next place number,
// continuing the last run or starting a new one.  Its bytes are held when
// they pack and the memory has room; raw null numbers the place only (its
// reads go to the file).  False when no number is left.
bool add(uint32_t offset, const uint8_t* raw);
// Whether add at offset would start a new run of places.
bool starts_run(uint32_t offset);
// put() for a record the head holds, when raw packs; otherwise false, and
// the head still holds what it held.
bool replace(uint32_t offset, const uint8_t raw[hcb_record_size]);
// replace() for a record the head holds whose status and texts stay as they
// are: only its links are packed anew.
bool replace_links(uint32_t offset, const uint8_t raw[hcb_record_size]);

// The number of the place at offset, or no_place.
uint32_t place_at(uint32_t offset);
// The offset of place number index.
uint32_t offset_of(uint32_t index);

// The record at offset when held: its 23 bytes into raw; without with_bbs
// the BBS may read as all zeros (a descent passing by needs the key and the
// links alone).
bool get(uint32_t offset, uint8_t raw[hcb_record_size], bool with_bbs = true);
// The record at offset (a numbered place) now reads raw.  True when it is
// held, false when it is not (it does not pack, or no room).
bool put(uint32_t offset, const uint8_t raw[hcb_record_size]);
// Bytes [offset, offset + count) changed in the file otherwise: records
// that overlap them are no longer held.
void forget(uint32_t offset, uint32_t count);
// The file now ends at end: places at or past it are gone.
void cut_to(uint32_t end);

// Places numbered so far (every record added, held or not).
uint32_t places();
// The runs of places, and the first place of the last one.
uint32_t runs();
uint32_t first_of_last_run();

// The bits of the record at place index: set (mark_texts_changed: its
// texts changed too), cleared (both), read; texts_changed is always true
// without the second bit.
void mark_changed(uint32_t index);
void mark_texts_changed(uint32_t index);
void clear_changed(uint32_t index);
bool changed(uint32_t index);
bool texts_changed(uint32_t index);
// The first changed place at or after index, or no_place.
uint32_t next_changed(uint32_t index);
// Every bit was cleared.
void changes_written();

}  // namespace tree_head
