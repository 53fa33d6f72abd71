// SPDX-License-Identifier: MIT
// Console output for veltrim on Windows: the core's text goes to standard
// output unchanged (WriteFile translates nothing, so CR LF stays CR LF),
// gathered in a buffer large enough that a run makes few writes.
#include "console.h"
#include "layer.h"

char platform::console_buffer[64 * 1024];
const uint32_t platform::console_buffer_size = sizeof platform::console_buffer;

// A stop that a console event asked for is acted on once the bytes are
// out, so that the end of the run does not lose them.
void platform::console_write(const char* bytes, uint32_t count) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    while (count > 0) {
        DWORD done = 0;
        if (!WriteFile(out, bytes, count, &done, nullptr) || done == 0) break;
        bytes += done;
        count -= done;
    }
    windows_layer::end_if_stopped();
}

void windows_layer::flush_console() { ::flush_console(); }
