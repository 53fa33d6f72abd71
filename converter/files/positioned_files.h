// SPDX-License-Identifier: MIT
// The file calls of a layer that passes an offset with every read and write
// (pread and pwrite, ReadFile and WriteFile at an offset): each handle's
// position lives in the table of open files, so the sequential reads and
// writes, seek, length and the reads and writes at an offset are the same
// over any such layer (positioned_files.cpp), which supplies only the raw
// calls below.
#pragma once

#include <stdint.h>

#include "open_files.h"

namespace positioned_layer {

// Reads up to count bytes at offset: how many it read (0 at the end), or -1.
int32_t read_at(open_files::native_file file, void* buffer, uint32_t count, uint64_t offset);

// Writes all count bytes at offset, or fails.
bool write_at(open_files::native_file file, const void* bytes, uint32_t count, uint64_t offset);

// The file's length in bytes, or false.
bool length(open_files::native_file file, uint64_t* bytes);

}  // namespace positioned_layer
