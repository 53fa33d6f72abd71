// SPDX-License-Identifier: MIT
// The program's memory block above its stack.  A .COM owns its whole block,
// up to the segment in the word at PSP:0002.  The program uses its segment
// only up to the top of the stack's room (dos_start.S moves the stack
// there); the rest of the segment and everything past it is far memory,
// which the compiled code does not address.  These three functions are the
// only way to it.  Addresses are byte offsets from the start of that far
// memory, a paragraph boundary.
#pragma once

#include <stdint.h>

namespace dos {

// Bytes of far memory in the program's block; 0 when the block ends below
// the top of the stack's room.
uint32_t far_capacity();

// Copies count bytes (at most 0xFFF0) between far memory at `at` and the
// program's segment.  The caller keeps within far_capacity().
void far_read(uint32_t at, void* into, uint16_t count);
void far_write(uint32_t at, const void* from, uint16_t count);

}  // namespace dos
