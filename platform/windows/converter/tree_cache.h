// Reads of the tree file: its head kept in a fixed buffer, read once when
// the tree is opened and kept up to date by every write, the rest read from
// the file.  A descent reads many small records near the top of the tree,
// so most never reach the file; memory stays the same whatever the tree's
// length.
#pragma once

#include <stdint.h>
#include <windows.h>

namespace tree_cache {

// Takes the tree just opened; false when its length cannot be read.
bool attach(HANDLE file);
void detach();

// Reads up to count bytes at offset; -1 on a read error.
int32_t read(void* buffer, uint32_t count, uint64_t offset);

// Records a write that went to the file through the tree's handle.
void wrote(const void* bytes, uint32_t count, uint64_t offset);

// The tree's length, kept up to date with every write.
uint64_t length();

}  // namespace tree_cache
