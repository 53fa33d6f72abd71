// SPDX-License-Identifier: MIT
// What the files of drvprobe's POSIX layer share.  Its memory is a raw
// image of real-mode memory in the file that DRVPROBE_IMAGE names
// (probe/memory_image.h); memory.cpp reads it.
#pragma once

// Closes the image if a read opened it.
void close_memory_image();
