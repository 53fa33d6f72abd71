// SPDX-License-Identifier: MIT
// The tree file as veltrim reads and writes it, the same on every platform:
// reads served from the packed head in the tree memory (tree_head.h), new
// records gathered in blocks, and the rule that a record is on disk before
// any link to it, kept here and nowhere else.  Beneath it each platform
// gives only raw calls on the file (read_at, write_at, length, truncate,
// sync, reaches) and its tree memory (platform.h).
//
// Writes, as hcb_insert makes them (whole records at a place):
//   - a new record at the file's end goes into the block; a link or text
//     that changes in the block changes it there;
//   - a record on disk that the head holds changes in the head and is
//     marked as changed; one the head does not hold has its texts written
//     at once and its links held in a small table.
// Reads see the file as written: the head, the block, held links over the
// bytes on disk.
//
// The flush, in this order (and nothing else writes the file):
//   1. write_block: the block's records, each without the links to records
//      of the block (they are not on disk yet); DOS then checks that the
//      file on disk reaches the block's end (platform::reaches);
//   2. settle_new_records: the point between the new records and the first
//      write into a record already on disk (no writes here yet; where a
//      sync of the new records would go);
//   3. write_changes: every record marked in the head, written from it
//      (records near one another in one write), then the held links.
// Every write into a record already on disk, whether a link, a text or a
// block's own links, goes through write_into_record, which is where a
// journal of those writes would be put in front.
// A block is written when it is full; the changes follow when the records
// written since the last changes reach unlinked_most bytes, and at every
// flush: at sync, at close, and at every end of the run except a signal
// (abandon).  A full table of links has the block and those links alone
// written (synced, then logged), the head's changes waiting.  When a block cannot be written
// whole, the file is cut back to where it began and its records written
// one at a time, each before the links to it, so that a full disk keeps
// every insert that fitted; the links to records left off are dropped, and
// the store writes nothing more.
#pragma once

#include <stdint.h>

#include "hcb_descent.h"
#include "hcb_record.h"
#include "platform.h"

namespace tree_store {

// Takes the tree just opened: its length, and its head read into the tree
// memory.  False when its length cannot be taken; every later call then
// fails as a read would, as it does after a read error while the head is
// read.  The store lets the tree go when it is closed
// (open_files::on_tree_close).
bool attach(platform::handle tree);

// Whether the store holds this open tree.
bool holds(platform::handle tree);

// The file's length, every write counted.  False after a failed attach.
bool length(uint32_t* bytes);

// The 23 bytes at place as the file reads them: whole, short (the file ends
// before 23 bytes), or failed.
hcb_read_result read(uint32_t place, uint8_t raw[hcb_record_size]);

// read() for a descent passing by: the key and the links as the file reads
// them; the BBS may read as all zeros.  The record a descent stops at is
// read again with read().
hcb_read_result read_passing(uint32_t place, uint8_t raw[hcb_record_size]);

// Writes a record's 23 bytes at place.  False when a write it had to make
// failed; the store then writes nothing more.
bool write(uint32_t place, const uint8_t raw[hcb_record_size]);

// Writes whatever is gathered or held, in the order above.
bool flush();

// flush() when the store holds the tree, then the platform's sync of it.
bool sync(platform::handle tree);

// Drops what is gathered or held without writing it (a signal).
void abandon();

// The tree is being closed: flushed first, unless abandoned or in the
// middle of a flush (a break's end of the run), then let go.
void let_go();

}  // namespace tree_store
