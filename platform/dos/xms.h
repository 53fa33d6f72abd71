// SPDX-License-Identifier: MIT
// Extended memory through an XMS driver (XMS 2.0 functions): the driver is
// found once, blocks are allocated in KiB and reached by moves to and from
// the program's segment.  A block is the driver's until it is freed: DOS
// does not free it when the program ends.
#pragma once

#include <stdint.h>

namespace dos {

// Whether an XMS driver is loaded.
bool xms_present();

// The largest free block and all free extended memory, in KiB; 0 without a
// driver.
uint16_t xms_largest_free_kib();
uint16_t xms_total_free_kib();

// Allocates a block of kib KiB; false when the driver refuses.
bool xms_allocate(uint16_t kib, uint16_t* handle);

// Frees the block; false when the driver refuses.
bool xms_free(uint16_t handle);

// Moves count bytes, an even number, between the block at `at` and the
// program's segment.  False when the driver refuses (an odd count, a span
// past the block's end).
bool xms_read(uint16_t handle, uint32_t at, void* into, uint16_t count);
bool xms_write(uint16_t handle, uint32_t at, const void* from, uint16_t count);

}  // namespace dos
