// SPDX-License-Identifier: MIT
// The tree store's memory on DOS: the program's far memory first (the part
// of its block above its stack, far_memory.h), then one block of extended
// memory from an XMS driver where one is loaded (xms.h).  The compiled code
// addresses neither, so the area is reached by copies only.
//
// The driver moves only even lengths.  The area's far part is kept to an
// even length, so that an even offset of the area is an even offset in the
// block; an odd byte at either end of a span is moved as the pair of bytes
// that holds it, and written by reading the pair, changing its byte and
// writing it back.  The block is a whole number of KiB, so such a pair
// never reaches past its end.
//
// DOS frees the program's block when it ends, but not an XMS block: the end
// of the run frees it (release_tree_memory), whatever the end.
#include "far_memory.h"
#include "layer.h"
#include "platform.h"
#include "xms.h"

namespace {

// The most one far copy moves: far_read and far_write take at most 0xFFF0.
constexpr uint16_t far_piece = 0x8000;
constexpr uint32_t kib = 1024;
constexpr uint32_t most_kib = 0xFFFF;  // an XMS 2.0 block's size is a word of KiB

struct tree_area {
    bool reserved;
    uint32_t far_bytes;  // [0, far_bytes) is far memory, the rest the block's
    uint32_t granted;
    uint16_t block;  // the XMS handle; 0 for none
};

tree_area area;

uint32_t smaller(uint32_t a, uint32_t b) { return a < b ? a : b; }

// A block of up to `wanted` bytes (whole KiB, as many as are free in one
// block); the bytes of it granted, 0 for none.
uint32_t reserve_extended(uint32_t wanted) {
    if (wanted == 0 || !dos::xms_present()) return 0;
    uint32_t kibs = smaller(wanted / kib + (wanted % kib != 0), most_kib);
    kibs = smaller(kibs, dos::xms_largest_free_kib());
    if (kibs == 0 || !dos::xms_allocate(uint16_t(kibs), &area.block)) return 0;
    return smaller(kibs * kib, wanted);
}

// The pair of bytes at an even offset of the block.
struct pair {
    uint8_t bytes[2];
};

pair read_pair(uint32_t at) {
    pair two{};
    dos::xms_read(area.block, at, two.bytes, 2);
    return two;
}

void read_extended(uint32_t at, uint8_t* into, uint32_t count) {
    if (area.block == 0) return;  // freed: handle 0 would name conventional memory
    if (count != 0 && at % 2 != 0) {
        *into++ = read_pair(at - 1).bytes[1];
        ++at;
        --count;
    }
    uint32_t even = count & ~uint32_t(1);
    if (even != 0) dos::xms_read(area.block, at, into, uint16_t(even));
    if (count != even) into[even] = read_pair(at + even).bytes[0];
}

void write_byte(uint32_t at, uint8_t byte) {
    uint32_t even = at & ~uint32_t(1);
    pair two = read_pair(even);
    two.bytes[at - even] = byte;
    dos::xms_write(area.block, even, two.bytes, 2);
}

void write_extended(uint32_t at, const uint8_t* from, uint32_t count) {
    if (area.block == 0) return;
    if (count != 0 && at % 2 != 0) {
        write_byte(at++, *from++);
        --count;
    }
    uint32_t even = count & ~uint32_t(1);
    if (even != 0) dos::xms_write(area.block, at, from, uint16_t(even));
    if (count != even) write_byte(at + even, from[even]);
}

// The length of the next copy at offset that stays in one part of the area.
uint32_t next_part(uint32_t offset, uint32_t count) {
    if (offset >= area.far_bytes) return count;
    return smaller(smaller(count, area.far_bytes - offset), far_piece);
}

}  // namespace

uint32_t platform::tree_memory_reserve(uint32_t wanted) {
    if (area.reserved) return area.granted;
    area.reserved = true;
    uint32_t capacity = dos::far_capacity() & ~uint32_t(1);
    area.far_bytes = smaller(wanted, capacity);
    area.granted = area.far_bytes + reserve_extended(wanted - area.far_bytes);
    return area.granted;
}

uint8_t* platform::tree_memory_address() { return nullptr; }

void platform::tree_memory_read(uint32_t offset, void* buffer, uint16_t count) {
    uint8_t* into = static_cast<uint8_t*>(buffer);
    for (uint32_t left = count; left != 0;) {
        uint32_t part = next_part(offset, left);
        if (offset < area.far_bytes) {
            dos::far_read(offset, into, uint16_t(part));
        } else {
            read_extended(offset - area.far_bytes, into, part);
        }
        offset += part;
        into += part;
        left -= part;
    }
}

void platform::tree_memory_write(uint32_t offset, const void* bytes, uint16_t count) {
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    for (uint32_t left = count; left != 0;) {
        uint32_t part = next_part(offset, left);
        if (offset < area.far_bytes) {
            dos::far_write(offset, from, uint16_t(part));
        } else {
            write_extended(offset - area.far_bytes, from, part);
        }
        offset += part;
        from += part;
        left -= part;
    }
}

void dos_layer::release_tree_memory() {
    if (area.block != 0) dos::xms_free(area.block);
    area = tree_area{};
}
