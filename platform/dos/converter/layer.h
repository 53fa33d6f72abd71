// SPDX-License-Identifier: MIT
// What the files of the converter's DOS layer offer one another.  The open
// files themselves are kept in the shared table (open_files.h); this layer
// supplies the raw calls beneath it, and follows in each entry the end of
// what the converter wrote (written_to).  DOSBox writes through the host's
// buffered files and drops a full host disk's error when it flushes them,
// so bytes can vanish without a failed 40h; a file that ends before the end
// of what was written to it has lost bytes, and the layer reports that as a
// failure.
#pragma once

#include <stdint.h>

#include "open_files.h"
#include "platform.h"

// Set by end_run; the INT 23h entry (dos_break.S) returns at once while it
// is set, so that DOS goes on with the call it broke into.
extern "C" volatile uint8_t dos_run_ending;

namespace dos_layer {

// ---- Console (console.cpp) ----

// Puts the console device's mode back before a key is read, once the
// banner and the prompt are out.
void settle_console();

// Puts the console device's mode back if the layer changed it, and leaves
// the console as a new run finds it.
void restore_console();

// ---- Files (files.cpp, station.cpp, temp.cpp) ----

// The DOS handle behind a handle of the table.
inline int dos_handle(const open_files::open_file& file) { return int(file.native); }

// Whether the file of that name, on disk, holds at least bytes bytes.
bool holds_at_least(const char* path, uint32_t bytes);

// The paths of the station's files, and of bucket number n (into a buffer of
// bucket_path_size characters).
extern const char list_path[];
extern const char new_list_path[];
extern const char old_list_path[];
extern const char tree_path[];
extern const char journal_path[];
extern const char bucket_pattern[];

// The tag of the journal's entries in the table (the tags of buckets are
// their numbers, of other files 0).
constexpr uint16_t journal_tag = 0xFFFF;
constexpr int bucket_path_size = 20;
void bucket_path(uint16_t number, char* path);

// Reads and writes at the file's position with DOS at once, the position
// of the DOS handle already there (files.cpp).
int32_t read_file_directly(open_files::open_file& file, void* buffer, uint32_t count);
bool write_file_directly(open_files::open_file& file, const void* bytes, uint32_t count);

// ---- The tree store's memory (tree_memory.cpp) ----

// Frees the extended memory of the tree's area, which DOS would not free
// when the program ends.  The area is gone; a later reserve starts anew
// (the host's tests make many runs in one process).
void release_tree_memory();

// ---- The process (process.cpp) ----

// Everything the end of a run does before the return to DOS: console text
// out, the console's mode back, every file closed and every bucket and
// unfinished new list removed, the list settled.  A break that comes
// while it runs is ignored.
void end_run();

// Takes over Ctrl-C and Ctrl-Break (INT 23h) so that a break removes the
// buckets and an unfinished new list like any other end of the process.
void catch_break();

}  // namespace dos_layer
