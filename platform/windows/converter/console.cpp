// Console output for veltrim on Windows: bytes go to standard output
// unchanged (WriteFile translates nothing, so CR LF stays CR LF), through a
// buffer that is flushed before a key is read and when the process ends.
#include <string.h>

#include "layer.h"

namespace {

char console_buffer[64 * 1024];
uint32_t console_used = 0;

void write_all(const char* bytes, uint32_t count) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    while (count > 0) {
        DWORD done = 0;
        if (!WriteFile(out, bytes, count, &done, nullptr) || done == 0) return;
        bytes += done;
        count -= done;
    }
}

}  // namespace

void windows_layer::flush_console() {
    write_all(console_buffer, console_used);
    console_used = 0;
}

void platform::console_write(const char* bytes, uint32_t count) {
    windows_layer::end_if_stopped();
    if (count > sizeof console_buffer - console_used) {
        windows_layer::flush_console();
        if (count > sizeof console_buffer) {
            write_all(bytes, count);
            return;
        }
    }
    memcpy(console_buffer + console_used, bytes, count);
    console_used += count;
}
