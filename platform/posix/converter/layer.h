// Internal declarations shared by the files of veltrim's POSIX layer.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include "platform.h"

namespace posix_layer {

// Writes out whatever console output is still buffered.
void flush_console();

enum class file_kind { plain, tree, bucket, new_list };

// Enters an open descriptor into the handle table; no_handle when full or
// when the tree cannot be mapped (the descriptor is then closed).  path is
// kept for a new list, which is removed when the process ends before the
// list was replaced, and for a tree created by this run, whose directory is
// synced with it.
platform::handle adopt(int fd, file_kind kind, const char* path = nullptr);

// Makes the entries of the directory that holds path durable.
bool sync_directory_of(const char* path);

// The descriptor behind a handle, or -1.
int descriptor(platform::handle file);

// The path a new list or tree was created under ("" for other handles).
const char* path_of(platform::handle file);

// Forgets a handle without closing its descriptor.
void release(platform::handle file);

// Closes every handle still open, removing an unfinished new list.
void close_all();

// Removes an unfinished new list; safe inside a signal handler.
void remove_unfinished_new_list();

// Puts the terminal back as it was if a key is being read in raw mode;
// safe inside a signal handler.
void restore_terminal();

}  // namespace posix_layer
