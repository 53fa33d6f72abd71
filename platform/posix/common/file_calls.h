// SPDX-License-Identifier: MIT
// Two calls every POSIX program here makes the same way: opening a file
// that must be a regular one, and writing every byte of a buffer.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// A regular file opened (close-on-exec) and made to block again; -1 for
// anything else.  The open itself does not block, so that a FIFO or a
// device under the name is refused without hanging.  What the open found
// goes to facts, when given; errno is EINVAL for a name that is there but
// no regular file.
inline int open_regular_file(const char* path, int flags, mode_t mode = 0,
                             struct stat* facts = nullptr) {
    int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat own;
    struct stat& status = facts != nullptr ? *facts : own;
    int status_flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status_flags < 0 ||
        fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
        close(fd);
        errno = EINVAL;  // found, and no regular file: never taken for an absent one
        return -1;
    }
    return fd;
}

// Writes all count bytes, at offset (pwrite) or, with no offset, at the
// descriptor's own position; an interrupted write is taken up again.  False
// once a write fails or writes nothing.
constexpr int64_t at_position = -1;
inline bool write_all(int fd, const void* bytes, size_t count, int64_t offset = at_position) {
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t done =
            offset == at_position ? write(fd, next, count) : pwrite(fd, next, count, off_t(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        next += done;
        count -= size_t(done);
        if (offset != at_position) offset += done;
    }
    return true;
}
