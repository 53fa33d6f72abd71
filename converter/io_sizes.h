// SPDX-License-Identifier: MIT
// The sizes of the file buffers of the passes and the conversion, in the
// program's own memory, set per platform by its build: the DOS program has
// 64 KiB for all it holds and keeps fourteen of these (twelve buckets, the
// new list, the reader), so a few hundred bytes each; a host reads and
// writes in pieces of 64 KiB, for few system calls.
#pragma once

#include <stdint.h>

#ifndef VELTRIM_IO_BUFFER_BYTES
#define VELTRIM_IO_BUFFER_BYTES 512
#endif

namespace io_sizes {

constexpr uint32_t buffer_bytes = VELTRIM_IO_BUFFER_BYTES;

// Whether each progress text goes into the console buffer whole, its count
// counted on in decimal from the one before: where the buffers are large,
// that is, on a host, which prints millions of them, most to a file, and
// spent a quarter of the passes' time on their digits.  The DOS program,
// whose console is slower than any formatting, prints them in less code.
constexpr bool whole_progress_texts = buffer_bytes >= 4096;

// Whether the readers share one static buffer instead of each holding its
// own in its frame: a host's 64 KiB on the stack would not fit a stack
// limit of some tens of KiB (ulimit -s).  The DOS program's 256 bytes stay
// on its stack, which has room for them, and take no memory beside it.
constexpr bool readers_share_a_buffer = buffer_bytes >= 4096;

}  // namespace io_sizes
