// SPDX-License-Identifier: MIT
// The loading of the packed head (tree_head.h) from the tree file when the
// store takes it: each record where it lies, a buffer at a time, runs of
// places started past a fragment at the place a link leads to.
#pragma once

#include <stdint.h>

#include "platform.h"

namespace head_load {

// Reads the file's length bytes into the head through buffer (its size a
// multiple of 23).  False when a read fails.
bool load(platform::handle tree, uint32_t length, uint8_t* buffer, uint32_t buffer_size);

}  // namespace head_load
