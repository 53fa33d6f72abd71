// SPDX-License-Identifier: MIT
// The one writer of the tree file: every write and sync of the tree, and
// every write of its journal, goes through here, in the order whose rules
// stand numbered at the top of tree_writer.cpp.  The tree store
// (tree_store.h) decides what to write; this decides when it may reach the
// disk.
//
// Three kinds of write:
//   append      new records past the synced length, which no durable link
//               reaches; checked on disk (platform::reaches) before any
//               link to them is written;
//   a change    bytes of a record below the synced length: begin_changes,
//               add_change for each record, commit_changes, then make for
//               each write the journal holds;
//   write_alone a record at a free place that a durable link (or the root's
//               place) already reaches: written, checked and synced alone.
// The journal's marker is made at the run's first write (rule 5).  A failed
// call leaves the writer failed: it writes nothing more, and the journal
// stays for the next run's recovery.
#pragma once

#include <stdint.h>

#include "hcb_record.h"
#include "platform.h"

namespace tree_writer {

// Takes the open tree: its length (durable as found) and its root's key
// case-folded (zeros without a root).  The run's appends begin there.
void take(platform::handle tree, uint32_t length, const uint8_t root_key[hcb_field_size]);
// The tree is let go: nothing more is written.
void let_go();

// New records at offset, at or past the synced length.
bool append(uint32_t offset, const uint8_t* bytes, uint32_t count);
// A record at a free place that a link already reaches (or the root's).
bool write_alone(uint32_t offset, const uint8_t raw[hcb_record_size]);
// Cuts the file back to length, at or past the synced length (a block
// whose write failed).
bool cut_back(uint32_t length);

// The changes of records below the synced length: the tree is synced
// first; then each record's bytes on disk and its bytes to be; then the
// journal is committed, and only then are its writes made.
bool begin_changes();
bool add_change(uint32_t place, const uint8_t old_raw[hcb_record_size],
                const uint8_t new_raw[hcb_record_size]);
bool commit_changes();
bool make(uint32_t offset, const uint8_t* bytes, uint32_t count);

// Bytes in the journal's body so far (its bound is the store's).
uint32_t journal_bytes();
// The root's key changed (only its letter case can).
void root_key_is(const uint8_t root_key[hcb_field_size]);

// The recovery's writes (tree_recovery.h): a journal's entries made into
// the tree as found, then the tree synced; a stopped run's records cut
// back to its marker once the journal is gone, synced.
void take_for_replay(platform::handle tree, uint32_t length);
bool replay(uint32_t offset, const uint8_t* bytes, uint32_t count);
bool end_replay();
bool reclaim(uint32_t length);

// Makes every write durable.
bool sync();
// The end of a complete run: the tree synced, then the journal removed.
bool finish();
// Whether a write failed; journal_failed: a write of the journal.
bool failed();
bool journal_failed();
// The length below which every byte is durable.
uint32_t synced_length();

// The whole fields from the first to the last in which old and new differ,
// as the journal holds a change (the status byte is never written); false
// when they do not differ.
bool changed_range(const uint8_t old_raw[hcb_record_size], const uint8_t new_raw[hcb_record_size],
                   uint32_t* first, uint32_t* count);

}  // namespace tree_writer
