// SPDX-License-Identifier: MIT
// The memory image file of drvprobe on POSIX (probe/memory_image.h), read
// with pread a few bytes at a time.  The image is opened at the first read,
// so a run whose arguments fail never touches it.
#include "layer.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../common/file_calls.h"
#include "memory_image.h"

namespace {

int image = -1;
bool image_opened = false;

int image_file() {
    if (!image_opened) {
        image_opened = true;
        const char* name = getenv(DRVPROBE_IMAGE_VARIABLE);
        if (name != nullptr) {
            image = open_regular_file(name, O_RDONLY);  // a FIFO or a device is refused
        }
    }
    return image;
}

}  // namespace

bool read_memory_image(uint32_t linear, uint8_t* buffer, uint32_t count) {
    const int file = image_file();
    if (file < 0) {
        return false;
    }
    size_t done = 0;
    while (done < count) {
        const ssize_t got =
            pread(file, buffer + done, count - done, static_cast<off_t>(linear + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

void close_memory_image() {
    if (image >= 0) {
        close(image);
        image = -1;
    }
}
