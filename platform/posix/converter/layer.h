// SPDX-License-Identifier: MIT
// What the files of veltrim's POSIX layer offer one another.  The open
// files themselves are kept in the shared table (open_files.h); this layer
// supplies the raw calls beneath it.
#pragma once

#include <stdint.h>

#include "../common/journal_places.h"
#include "open_files.h"
#include "platform.h"

namespace posix_layer {

// Puts the terminal back as it was if a key is being read in raw mode;
// safe inside a signal handler.
void restore_terminal();

// Enters an open descriptor into the table; no_handle when full (the
// descriptor is then closed).
platform::handle track(int fd, open_files::file_role role);

// The descriptor behind a handle, or -1.
int descriptor(platform::handle file);

// Makes the entries of the directory that holds path durable.
bool sync_directory_of(const char* path);

// Where the tree's journal may lie, known once open_tree or
// open_existing_tree has answered (in SYSTEM when there is no tree); null
// without SYSTEM, or where it cannot be told (a path too long), which
// journal_places_unknown says.
const journal_places* tree_journal_places();
bool journal_places_unknown();

// Makes the entries of directory dir durable.
bool sync_directory(const char* dir);

// Ends the process by any signal that would end it, cleaning up first.
void catch_terminating_signals();

}  // namespace posix_layer
