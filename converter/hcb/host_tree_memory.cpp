// SPDX-License-Identifier: MIT
// platform.h's tree memory over one host allocation (host_tree_memory.h).
#include "host_tree_memory.h"

#include "platform.h"
#include "tree_store_sizes.h"

namespace {

uint8_t* area = nullptr;
uint32_t granted = 0;

}  // namespace

uint32_t platform::tree_memory_reserve(uint32_t wanted) {
    if (area != nullptr) return granted;
    const uint32_t most = tree_store_sizes::host_memory_most;
    uint32_t bytes = wanted < most ? wanted : most;
    area = host_tree_memory::allocate(bytes);
    granted = area != nullptr ? bytes : 0;
    return granted;
}

uint8_t* platform::tree_memory_address() { return area; }

void platform::tree_memory_read(uint32_t offset, void* buffer, uint16_t count) {
    __builtin_memcpy(buffer, area + offset, count);
}

void platform::tree_memory_write(uint32_t offset, const void* bytes, uint16_t count) {
    __builtin_memcpy(area + offset, bytes, count);
}
