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

#include "memory_image.h"

namespace {

int image = -1;
bool image_opened = false;

// Only a regular file is an image: a FIFO or a device is refused, opened
// without blocking so that the refusal cannot hang.
int open_regular_file(const char* name) {
    const int file = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        return -1;
    }
    struct stat facts;
    const int flags = fcntl(file, F_GETFL);
    if (fstat(file, &facts) != 0 || !S_ISREG(facts.st_mode) || flags < 0 ||
        fcntl(file, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(file);
        return -1;
    }
    return file;
}

int image_file() {
    if (!image_opened) {
        image_opened = true;
        const char* name = getenv(DRVPROBE_IMAGE_VARIABLE);
        if (name != nullptr) {
            image = open_regular_file(name);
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
