// SPDX-License-Identifier: MIT
// The tree's journal file (journal_format.h) as veltrim writes and reads
// it, through the journal calls of platform.h.  Only the tree's writer
// (tree_writer.h) writes it; the recovery (tree_recovery.h) reads it.
//
// A journal is written whole, then committed: the buffered body first, the
// head last, then the file synced (and on DOS checked on disk); the first
// commit of a run also makes its name durable.  A later body is written
// over the one before it, whose writes the tree's sync has made durable.
#pragma once

#include <stdint.h>

#include "journal_format.h"
#include "platform.h"

namespace journal_file {

// The identity and marker of this run's journal: the tree's synced length,
// its root's key, and where the run's appends begin.
void set_identity(uint32_t synced_length, const uint8_t root_key[hcb_field_size], uint32_t marker);
uint32_t marker();

// Starts a new body (the file is made at the first); false when the
// journal cannot be made.
bool begin();
// Adds an entry to the body.
bool add(const journal_format::journal_entry& entry);
// Bytes of body added since begin.
uint32_t body_length();
// Writes the body and the head and syncs the file: committed.
bool commit();
// Closes and deletes the journal and makes the deletion durable; true when
// none is left.
bool remove();
// Closes the journal's handle, leaving the file (the end of a failed run).
void close();
// Forgets the handle without closing it (a new process has none open).
void forget();

// A journal open for reading, as journal_format's readers read.
struct reader {
    platform::handle file = platform::no_handle;
    uint32_t length = 0;
    bool read(uint32_t offset, uint8_t* into, uint32_t count);
};

// Opens the journal for reading; false when it cannot be opened or its
// length taken.
bool open_for_reading(reader* journal);

}  // namespace journal_file
