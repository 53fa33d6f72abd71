// SPDX-License-Identifier: MIT
// What a replacement needs of its host beyond the calls of replace_calls:
// each host's layer (platform/<host>/hcbtool/replace_calls.cpp) supplies
// these with its replace_calls and tree_lock.
#pragma once

#include "native_file.h"
#include "replace_calls.h"

// The flags that create the beside-file: new, for writing, not inherited.
extern const int beside_file_flags;
// The flags that open a file for reading only.
extern const int read_file_flags;

// Whether a failed call's errno says the file or directory may not be
// written (as opposed to any other failure).
bool write_refused(int error);

// Makes the names under the lock's directory durable; 0 when done.
int sync_directory(native_file directory, replace_calls& calls);

// Whether the file may be written by this user (root may write a read-only
// file); errno says why not.
bool may_write(const char* path);
