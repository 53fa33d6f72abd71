// SPDX-License-Identifier: MIT
// The log of writes into the tree's records on disk, SYSTEM\KORVALD.HCJ.
//
// A power cut keeps any subset of the sectors written since a file's last
// sync, so a write into records already on disk (a link, a text) may reach
// the disk torn, or without the write it depends on.  Such writes are put in
// this log first, the log is synced, and only then are they made; the next
// run's recovery makes them again from the log before anything else touches
// the tree, so that a cut between the log's sync and the tree's next sync
// loses none of them.  Making a write twice leaves what making it once does.
//
// The file: "KVJ1", the body's length and a CRC-32 of length and body (each
// 4 bytes, least significant first), then the body, one entry per write: its
// offset (4 bytes), its count (1 byte, at most 255) and its bytes.  A log
// whose check fails was cut before its sync: none of its writes was made, and
// it is ignored.  A new log is written over the last one, which the tree's
// sync before it has made needless.
#pragma once

#include <stdint.h>

#include "platform.h"
#include "station_names.h"

namespace tree_journal {

constexpr const char* file_name = station_names::tree_log;
constexpr uint32_t header_size = 12;
constexpr uint32_t entry_most = 255;

// Starts a new log over any before it; false when its file cannot be made.
bool begin();

// Adds one write of count bytes (at most entry_most) at offset in the tree.
bool add(uint32_t offset, const void* bytes, uint32_t count);

// Completes the log and makes it durable (its name too, the first time):
// from then on its writes may be made.
bool commit();

// Closes and deletes the log once the tree holding its writes is synced, and
// makes the deletion durable; true when there is none afterwards.
bool remove();

// Forgets the log's handle without touching the file (a process that ends
// closes it).
void forget();

enum class replayed { none, made, ignored, failed };

// Makes the writes of a complete log in the open tree and syncs the tree:
// made; none when there is no log, ignored when it is cut short or damaged,
// or holds a write beyond the tree's end (it is not this tree's log); failed
// when it could not be read or the tree not written.
replayed replay(platform::handle tree);

// CRC-32 (the one of zip and PNG), continued from crc over count bytes;
// start with 0.
uint32_t crc32(uint32_t crc, const uint8_t* bytes, uint32_t count);

}  // namespace tree_journal
