// The tree store's memory on Windows: one VirtualAlloc, reached by its
// address.  Committed pages take physical memory only once the store
// touches them, so the working set grows with the tree: about 14 bytes a
// record, within 4 MiB and 16 bytes a record in all.
#include <string.h>
#include <windows.h>

#include "platform.h"

namespace {

constexpr uint32_t most = 60u * 1024 * 1024;  // the rest of 64 MiB is the program's

uint8_t* area = nullptr;
uint32_t granted = 0;

}  // namespace

uint32_t platform::tree_memory_reserve(uint32_t wanted) {
    if (area != nullptr) return granted;
    uint32_t bytes = wanted < most ? wanted : most;
    area = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    granted = area != nullptr ? bytes : 0;
    return granted;
}

uint8_t* platform::tree_memory_address() { return area; }

void platform::tree_memory_read(uint32_t offset, void* buffer, uint16_t count) {
    memcpy(buffer, area + offset, count);
}

void platform::tree_memory_write(uint32_t offset, const void* bytes, uint16_t count) {
    memcpy(area + offset, bytes, count);
}
