// SPDX-License-Identifier: MIT
// The tree store's memory on Windows (host_tree_memory.h): one VirtualAlloc,
// whose committed pages take physical memory only once the store touches
// them.
#include <windows.h>

#include "host_tree_memory.h"

uint8_t* host_tree_memory::allocate(uint32_t bytes) {
    return static_cast<uint8_t*>(
        VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}
