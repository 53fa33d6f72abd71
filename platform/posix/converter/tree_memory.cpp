// SPDX-License-Identifier: MIT
// The tree store's memory on a POSIX host (host_tree_memory.h): one malloc,
// whose pages the system takes only as the store fills them.
#include <stdlib.h>

#include "host_tree_memory.h"

uint8_t* host_tree_memory::allocate(uint32_t bytes) { return static_cast<uint8_t*>(malloc(bytes)); }
