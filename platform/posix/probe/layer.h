// What the files of drvprobe's POSIX layer share.  Its memory is a raw
// image of real-mode memory, from linear address 0 upward, in the file that
// DRVPROBE_IMAGE names; memory.cpp supplies get_vector and peek_byte of the
// probe's memory.h from it.
#pragma once

// The variable that names the image file.
#define DRVPROBE_IMAGE_VARIABLE "DRVPROBE_IMAGE"

// Closes the image if a read opened it.
void close_memory_image();
