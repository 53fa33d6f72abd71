// SPDX-License-Identifier: MIT
// Console output for veltrim on a POSIX host: the core's text goes to
// standard output unchanged, gathered in a buffer large enough that a run
// makes few writes.
#include <unistd.h>

#include "../common/file_calls.h"
#include "layer.h"

char platform::console_buffer[16 * 1024];
const uint32_t platform::console_buffer_size = sizeof platform::console_buffer;

void platform::console_write(const char* bytes, uint32_t count) {
    write_all(STDOUT_FILENO, bytes, count);  // nowhere to report a lost console
}
