// get_vector and peek_byte from a memory image file, read with pread a few
// bytes at a time.  The image is opened at the first read, so a run whose
// arguments fail never touches it.  Whatever cannot be read (no variable,
// no file, an address past the end) makes every handler byte unreachable
// or that one byte unreachable, which the probe takes as no match.
#include "layer.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "memory.h"

namespace {

int image = -1;
bool image_opened = false;
// False when the vector itself could not be read: its handler is nowhere.
bool handler_reachable = true;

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

// Reads count bytes at a linear address; false unless all of them are there.
bool read_image(uint32_t linear, uint8_t* buffer, size_t count) {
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

uint16_t little_endian_word(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

// Vector v is the four bytes at 4 * v: the offset, then the segment.
far_address get_vector(uint8_t vector) {
    uint8_t entry[4];
    far_address handler = {0, 0};
    handler_reachable = read_image(4u * vector, entry, sizeof entry);
    if (handler_reachable) {
        handler.offset = little_endian_word(entry);
        handler.segment = little_endian_word(entry + 2);
    }
    return handler;
}

// seg:off is linear address seg * 16 + off, up to FFFF:FFFF = 10FFEFh.
bool peek_byte(far_address address, uint8_t* value) {
    if (!handler_reachable) {
        return false;
    }
    const uint32_t linear = address.segment * 16u + address.offset;
    return read_image(linear, value, 1);
}

void close_memory_image() {
    if (image >= 0) {
        close(image);
        image = -1;
    }
}
