// SPDX-License-Identifier: MIT
// The host's raw read-only calls on a tree file, which tree_reader builds
// on.  Each host's layer supplies them (platform/<host>/hcbtool/tree_file.cpp)
// over its native_file; errors are given as errno values.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "native_file.h"

struct opened_file {
    native_file file = no_native_file;
    uint64_t length = 0;
    int error = 0;             // errno of a failed open
    bool not_regular = false;  // a FIFO, a device or the like under the name
};

// Opens a regular file for reading, without blocking on a FIFO, and takes
// its length.  On failure file is no_native_file.
opened_file open_tree_file(const char* path);

// The length of an open file; false with *error set when it cannot be had.
bool tree_file_length(native_file file, uint64_t* length, int* error);

// Reads up to count bytes at offset: the number read, 0 at the end of the
// file, -1 with *error set when the read fails.
long long read_tree_file(native_file file, uint64_t offset, uint8_t* bytes, size_t count,
                         int* error);

void close_tree_file(native_file file);
