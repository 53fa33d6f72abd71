// SPDX-License-Identifier: MIT
// The tree store's memory on a host (POSIX, Windows): one allocation of at
// most tree_store_sizes::host_memory_most, reached by its address
// (host_tree_memory.cpp).  Each host supplies only the allocation.
#pragma once

#include <stdint.h>

namespace host_tree_memory {

// A block of bytes the process keeps until it ends, or null.  The host
// should take its pages only as they are touched, so that the process's
// memory grows with the tree.
uint8_t* allocate(uint32_t bytes);

}  // namespace host_tree_memory
