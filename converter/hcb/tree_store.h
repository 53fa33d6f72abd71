// SPDX-License-Identifier: MIT
// The tree file as veltrim reads and writes it, the same on every platform:
// reads served from the packed head in the tree memory (tree_head.h), new
// records gathered in a block, changes of records on disk kept until they
// go out together.  What it writes, the writer (tree_writer.h) makes, in
// the order numbered at the top of tree_writer.cpp.
//
// Writes, as hcb_insert makes them (whole records at a place):
//   - a new record at the file's end goes into the block; a link or text
//     that changes in the block changes it there;
//   - a record on disk that the head holds changes in the head and is
//     marked as changed; one the head does not hold has its changed
//     four-byte pieces held in a table (held_pieces.h);
//   - a record at a place that a link already reaches (the file's end or a
//     fragment there, as the descent found it; the root of a tree without
//     one) goes out alone, synced, with everything before it.
// Reads see the file as written: the head, the block, held pieces over the
// bytes on disk.
//
// The changes go out when the records written since the last changes reach
// unlinked_most bytes, when the waiting ones would fill the journal's bound,
// when the table of held pieces is full (those alone), and at finish: the
// block's records first (with their links among themselves), then the tree
// synced, the journal of every change committed, then the changes.  When a
// block cannot be written whole, the file is cut back to where it began and
// its records written one at a time, each before the links to it; the links
// to records left off are dropped, and the store writes nothing more.
#pragma once

#include <stdint.h>

#include "hcb_descent.h"
#include "hcb_record.h"
#include "platform.h"

namespace tree_store {

// Takes the tree just opened: its length, and its head read into the tree
// memory, which is asked for from the records the tree may come to hold
// (its own and new_records_most more; tree_store_sizes::memory_per_record
// each).  False when its length cannot be taken; every later call then
// fails as a read would, as it does after a read error while the head is
// read.
bool attach(platform::handle tree, uint32_t new_records_most);

// What the last failure was: a read of the tree, a write of the tree or a
// write of its journal.
enum class store_failure { none, tree_read, tree_write, journal_write };
store_failure failure();

// Whether the store holds this open tree.
bool holds(platform::handle tree);

// The file's length, every write counted.  False after a failed attach.
bool length(uint32_t* bytes);

// The 23 bytes at place as the file reads them: whole, short (the file ends
// before 23 bytes), or failed.
hcb_read_result read(uint32_t place, uint8_t raw[hcb_record_size]);

// read() for a descent passing by: the key and the links as the file reads
// them; the BBS may read as all zeros.  The record a descent stops at is
// read again with read() where its texts matter.
hcb_read_result read_passing(uint32_t place, uint8_t raw[hcb_record_size]);

// Writes a record's 23 bytes at place.  False when a write it had to make
// failed; the store then writes nothing more.
bool write(uint32_t place, const uint8_t raw[hcb_record_size]);

// write() of one link alone: raw is the record at place as read_passing()
// read it, its link at link_at (hcb_left_at or hcb_right_at) set; the rest
// of the record stays as the file reads it (its BBS is never read).  The
// same writes, in the same order, as write() of the whole record changed
// so; a record the head does not number is read whole and written so.
bool write_link(uint32_t place, const uint8_t raw[hcb_record_size], uint32_t link_at);

// write() for a new record at a free place that a link of the tree already
// reaches (a link to the end or into a trailing fragment) or the root's place
// of a tree without a root: it goes out alone, synced, with everything
// before it (tree_writer.cpp, rule 2).
bool write_reached(uint32_t place, const uint8_t raw[hcb_record_size]);

// Whether a new record may start at place: below 2^31, and ending within
// the file's length limit (platform::tree_length_limit).
bool room_for(uint32_t place);

// Writes whatever is gathered or held.
bool flush();

// The end of a complete run: everything written, the tree synced, then its
// journal removed.
bool finish();

// A signal: nothing more is written.
void abandon();

// The tree is let go without a write (its journal stays for the next run).
void let_go();

}  // namespace tree_store
