// The tree store's memory on DOS: the program's far memory, the part of
// its block above its own 64 KiB segment (far_memory.h).  The compiled code
// cannot address it, so the area is reached by copies only.
#include "far_memory.h"
#include "layer.h"
#include "platform.h"

namespace {

// The most one far copy moves: far_read and far_write take at most 0xFFF0.
constexpr uint16_t far_piece = 0x8000;

struct tree_area {
    bool reserved;
    uint32_t far_bytes;  // [0, far_bytes) of the area is far memory
};

tree_area area;

uint16_t smaller(uint32_t a, uint16_t b) { return a < b ? uint16_t(a) : b; }

}  // namespace

uint32_t platform::tree_memory_reserve(uint32_t wanted) {
    if (area.reserved) return area.far_bytes;
    area.reserved = true;
    uint32_t capacity = dos::far_capacity();
    area.far_bytes = wanted < capacity ? wanted : capacity;
    return area.far_bytes;
}

uint8_t* platform::tree_memory_address() { return nullptr; }

void platform::tree_memory_read(uint32_t offset, void* buffer, uint16_t count) {
    uint8_t* into = static_cast<uint8_t*>(buffer);
    while (count != 0) {
        uint16_t part = smaller(count, far_piece);
        dos::far_read(offset, into, part);
        offset += part;
        into += part;
        count = uint16_t(count - part);
    }
}

void platform::tree_memory_write(uint32_t offset, const void* bytes, uint16_t count) {
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    while (count != 0) {
        uint16_t part = smaller(count, far_piece);
        dos::far_write(offset, from, part);
        offset += part;
        from += part;
        count = uint16_t(count - part);
    }
}
