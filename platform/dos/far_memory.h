// The program's memory block above its own 64 KiB segment.  A .COM owns its
// whole block, up to the segment in the word at PSP:0002; everything past
// the program's segment is far memory that the compiled code cannot address.
// These three functions are the only way to it.  Addresses are byte offsets
// from the start of that far memory.
#pragma once

#include <stdint.h>

namespace dos {

// Bytes of far memory in the program's block; 0 when the block is no longer
// than the program's segment.
uint32_t far_capacity();

// Copies count bytes (at most 0xFFF0) between far memory at `at` and the
// program's segment.  The caller keeps within far_capacity().
void far_read(uint32_t at, void* into, uint16_t count);
void far_write(uint32_t at, const void* from, uint16_t count);

}  // namespace dos
