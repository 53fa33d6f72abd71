// SPDX-License-Identifier: MIT
// What the files of veltrim's Windows layer offer one another.  The open
// files themselves are kept in the shared table (open_files.h); this layer
// supplies the raw calls beneath it.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "open_files.h"
#include "platform.h"

namespace windows_layer {

// Writes out whatever console output is still buffered.
void flush_console();

// Puts the console's input mode back if a key is being read raw; safe from
// the console control handler's thread.
void restore_console();

// While a key is read raw, turns a Ctrl-C event into the key it was;
// false otherwise.
bool ctrl_c_is_a_key();

// Enters an open file into the table; no_handle when full (the file is
// then closed).
platform::handle track(HANDLE file, open_files::file_role role);

// The Windows handle behind a handle, or INVALID_HANDLE_VALUE.
HANDLE native(platform::handle file);

// ---- Files on disk (station.cpp, tree_file.cpp, journal_file.cpp) ----

// Whether a file (not a directory) of that name is there.
bool is_file(const wchar_t* path);

// A file on disk opened, or INVALID_HANDLE_VALUE for anything else (a
// console, a pipe, a device or a directory: ERROR_BAD_FILE_TYPE).
HANDLE open_disk_file(const wchar_t* path, DWORD access, DWORD share, DWORD how,
                      DWORD attributes = FILE_ATTRIBUTE_NORMAL);

// A file, read-only or not; false when there is none or it stays.
bool remove_file(const wchar_t* path);

// The journal's places once the tree's opening has found them
// (tree_file.cpp): 0 where the tree really is, 1 SYSTEM\KORVALD.HCJ beside
// the station's link to it; null for none.
const wchar_t* journal_place(int which);
// The redo of a rebuild in place, beside the file the tree really is (in
// SYSTEM without a tree); null for none.
const wchar_t* redo_place();

// Ends the process cleanly on Ctrl-C, Ctrl-Break, closing the window, log
// off or shut down (process.cpp); called at the program's entry, before
// the C runtime starts.
void catch_console_events();

// Called first by this layer's calls (all but the binary file operations,
// which the console output of every piece of the list comes between): when
// a console event has asked for the end, ends the run here, on the main
// thread, with exit code 1.
void end_if_stopped();

// end_if_stopped without the test hook's count, for a wait to ask again
// and again.
void end_if_asked();

// Whether a console event came before the key was read, which answers the
// prompt as a key other than Y: read_key then gives the end of input.
bool event_answered_prompt();

// Marks the key as read, after which a console event stops the run; false
// when an event answered the prompt first.
bool take_key();

// Whether the handler has recorded an event (or the run is ending), for the
// test hook to wait on.
bool event_recorded();

// Signalled when a console event asks for the end, for a wait (the key's)
// to wake on; null when it could not be made.
HANDLE stop_event();

// The console control handler itself, for the test hook.
BOOL console_event(DWORD event);

// Nothing in the shipped program; in the test build, each raises a console
// event where the test says: at the program's entry, right after the
// handler is in place; at the call it names (end_if_stopped counts the
// calls); or as the main thread begins to wait for the key.
void test_hook_at_start();
void test_hook_at_call();
void test_hook_at_key_wait();

}  // namespace windows_layer
