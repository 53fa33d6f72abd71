// Console output for veltrim on a POSIX host: bytes go to standard output
// unchanged, through a buffer that is flushed before a key is read and when
// the process ends.
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "layer.h"

namespace {

char console_buffer[16 * 1024];
uint32_t console_used = 0;

void write_all(const char* bytes, uint32_t count) {
    while (count > 0) {
        ssize_t done = ::write(STDOUT_FILENO, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;  // nowhere to report a lost console
        bytes += done;
        count -= uint32_t(done);
    }
}

}  // namespace

void posix_layer::flush_console() {
    write_all(console_buffer, console_used);
    console_used = 0;
}

void platform::console_write(const char* bytes, uint32_t count) {
    if (count > sizeof console_buffer - console_used) {
        posix_layer::flush_console();
        if (count > sizeof console_buffer) {
            write_all(bytes, count);
            return;
        }
    }
    memcpy(console_buffer + console_used, bytes, count);
    console_used += count;
}
