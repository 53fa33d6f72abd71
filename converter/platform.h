// SPDX-License-Identifier: MIT
// The converter's one window on the operating system.
//
// Everything the converter needs from its host goes through the functions
// declared here: console bytes out, one key in, the station's two files and
// its files by name, the buckets, binary file handles, and the end of the
// process.  Each platform supplies them in a folder of its own
// (platform/posix, platform/dos, platform/windows), and
// the unit tests supply an in-memory double that can fail any call.  The
// file that is linked in is the seam; there is no dispatch at run time.
//
// What every platform shares is kept above the layers, in files/open_files:
// the table of open files with their roles, close(), and the clean-up at
// the end of the process.  A layer enters each file it opens there and
// supplies the raw calls beneath it (docs/architecture.md).
//
// Text-mode rules (dropping CR, 0x1A as end of file, CR LF on output) are
// applied by the converter itself, so that every platform yields the same
// bytes; the platform moves bytes unchanged.
#pragma once

#include <stdint.h>

namespace platform {

using handle = int;
constexpr handle no_handle = -1;

// ---- Console ---------------------------------------------------------------

// Writes bytes to standard output exactly as given, in order, at once.  A
// console that cannot be written is not reported: there is nowhere to.
void console_write(const char* bytes, uint32_t count);

// The layer's room for console text, console_buffer_size bytes, at least
// 64 (a DOS program has little to spare, a host can take fewer system
// calls).  The core gathers its text there (console.h) and hands it to
// console_write; the layer flushes it (flush_console) before a key is read
// and at every end of the process.
extern char console_buffer[];
extern const uint32_t console_buffer_size;

constexpr int key_end = -1;
constexpr int key_escape = 0x1B;

// Reads one key without echo and without waiting for Enter; Ctrl-C is an
// ordinary key.  Returns its byte (0..255), or key_end when input has ended.
// A key the platform receives as a longer sequence (a terminal's escape
// sequence) is consumed whole and returned as key_escape.  A key with an
// extended code delivers 0 first and its code on the next call; a host
// without extended keys returns a NUL byte from its terminal as key_escape.
int read_key();

// ---- The station -----------------------------------------------------------------

// Takes the station for this run, held until the process ends, so that two
// runs never work on one station at once.  False only when another run
// holds it; when it cannot be taken for any other reason the run goes on.
bool lock_station();

// ---- The station's files (SYSTEM\KORVALD.HBB and SYSTEM\KORVALD.HCB) --------

// The home-BBS list, open for reading.
handle open_list();

// Whether the list could be rewritten (it exists and is not read-only).
// Changes nothing.
bool list_is_writable();

// Creates an empty file beside the list that will become its next version.
handle create_new_list();

// Flushes the new list to disk, closes it and puts it in place of the list
// in one step that a stop cannot leave half done.  The handle is closed
// whatever the outcome; on failure the old list stays in place.
bool replace_list(handle new_list);

// Deletes the list.  The caller does not rely on the outcome.
bool delete_list();

// The home-call tree file, open for reading and writing; created empty when
// absent, never truncated.  Its own file is locked for the run, whichever
// path reaches it: tree_in_use when another program (a rebuild) holds it.
// The converter reads and writes it only through the tree store, which
// takes it with tree_store::attach.
constexpr handle tree_in_use = -2;
handle open_tree();

// open_tree() for a tree that is there already, locked the same way (a run
// opens its tree so before the passes, to recover it under its lock):
// tree_absent when SYSTEM holds no tree file, and then nothing is created.
constexpr handle tree_absent = -3;
handle open_existing_tree();

// ---- Files by name in SYSTEM (the recovery, the log of the tree's writes) ---

// Names are those of station_names.h and are matched without regard to
// letter case, as on DOS; only ordinary files count, never a directory.

// Whether SYSTEM holds a file of that name.
bool find_station_file(const char* name);

// Renames the file; false when it is not there or the new name is taken.
bool rename_file(const char* from, const char* to);

// Deletes the file; false when it is not there or cannot be deleted.
bool delete_file(const char* name);

// Makes the creations, renames and deletions so far durable before anything
// that follows (a sync of the directory; DOS writes out its disk buffers).
// False when the host reports that it could not.
bool flush_directory();

// The file of this name, open for reading and writing in binary form;
// no_handle when there is none (the log of the tree's writes, KORVALD.HCJ).
handle open_station_file(const char* name);

// A new, empty file of this name, open for reading and writing in binary
// form; one left of that name is replaced.
handle create_station_file(const char* name);

// ---- The tree's journal (KORVALD.HCJ) -----------------------------------------

// The journal of the tree's writes, which also marks where a run's appends
// began, lives in one file beside the file the tree really is: on a host,
// in the directory that holds the tree once every symlink is resolved,
// named KORVALD.HCJ when that file is KORVALD.HCB and otherwise that file's
// name with the extension HCJ; on DOS, SYSTEM\KORVALD.HCJ.  A KORVALD.HCJ
// in SYSTEM beside a station's symlink to its tree is taken as that tree's
// journal too.  These calls are valid once open_tree or open_existing_tree
// has returned the tree, or tree_absent (the journal is then looked for in
// SYSTEM).

enum class journal_state {
    absent,    // no file of that name
    present,   // a regular file
    unusable,  // a directory, FIFO, device, dangling symlink, or unreadable
};

// Whether the journal is there.  Never blocks, never creates.
journal_state find_journal();

// The journal, open for reading only (a read-only journal is read too);
// no_handle when it cannot be opened.
handle open_journal();

// A new, empty journal open for reading and writing, in place of any left;
// never created through a symlink, never blocking; no_handle when it cannot
// be made.
handle create_journal();

// Deletes the journal wherever it was found; true when none is left.  The
// deletion is durable once flush_tree_directory has returned true.
bool delete_journal();

// Makes the creations and deletions in the tree's directory durable: the
// journal's, and the tree's own name when this run created the tree.
bool flush_tree_directory();

// Whether a rebuild in place (hcbtool's) is pending over the tree: its
// redo, a regular file named KORVALD.HCR beside KORVALD.HCB (beside any
// other tree file its name with the extension HCR), where the journal
// lies (on DOS SYSTEM\KORVALD.HCR), matched without regard to letter
// case.  A look-up that cannot tell counts as one.  Never blocks, never
// creates.  Valid when the journal's calls are.
bool redo_pending();

// The largest length the tree file may reach: 2^31 - 1 (links are signed
// 32-bit), or less where the file system or the process sets a smaller
// limit.
uint32_t tree_length_limit(handle tree);

// ---- Buckets -----------------------------------------------------------------

// An empty temporary file, open for reading and writing.  Its file never
// clashes with an existing one and is gone once closed or once the process
// ends, however it ends.
handle create_temp();

// ---- Binary file handles ---------------------------------------------------------

// Reads up to count bytes at the file position.  Returns the number read
// (fewer only at the end of the file), -1 on a read error, or lost_writes
// when the file ends before bytes written to it earlier: a disk that dropped
// them without failing the write (full, under DOSBox).
constexpr int32_t lost_writes = -2;
int32_t read(handle file, void* buffer, uint32_t count);

// Writes all count bytes at the file position, extending the file when
// writing past its end.  False when not every byte was written.
bool write(handle file, const void* bytes, uint32_t count);

// Sets the file position to an absolute byte offset.
bool seek(handle file, uint32_t offset);

// The file's length in bytes.
bool length(handle file, uint32_t* bytes);

// Makes everything written so far durable on disk.
bool sync(handle file);

// ---- The tree file's bytes, beneath the tree store (hcb/tree_store.h) -------

// Reads up to count bytes at offset, whatever the file position.  Returns
// the number read (fewer only at the end of the file), or -1 on an error.
int32_t read_at(handle file, uint32_t offset, void* buffer, uint32_t count);

// Writes all count bytes at offset, extending the file when writing past
// its end.  False when not every byte was written.
bool write_at(handle file, uint32_t offset, const void* bytes, uint32_t count);

// Cuts the file back to length bytes (on DOS, a write of 0 bytes there).
bool truncate(handle file, uint32_t length);

// Whether the file on disk reaches length bytes: DOS can lose the bytes of a
// full disk without a failed write (the DOS layer checks); elsewhere true.
bool reaches(handle file, uint32_t length);

// Closes the handle; a bucket's file is removed.  Supplied by the shared
// table of open files (files/open_files.cpp) for every platform.
void close(handle file);

// ---- Memory for the tree store ----
// Reserves up to `wanted` bytes for the tree store, once per run; returns the bytes granted (0 for
// none). The area lasts until the process ends and is freed at every end of the run, a break
// included.
uint32_t tree_memory_reserve(uint32_t wanted);
// The area's address on a flat host, for direct access; null where it is reached by copies only
// (DOS).
uint8_t* tree_memory_address();
// Copies count bytes between the area at offset and near memory. Any offset and count are accepted;
// even offsets and even counts are fastest on DOS (extended-memory moves are of even length).
void tree_memory_read(uint32_t offset, void* buffer, uint16_t count);
void tree_memory_write(uint32_t offset, const void* bytes, uint16_t count);

// ---- The process ---------------------------------------------------------------

// Flushes the console, removes every bucket and any unfinished new list,
// closes every file, restores the console, and ends with the exit code.
[[noreturn]] void exit_process(int code);

}  // namespace platform
