// SPDX-License-Identifier: MIT
/* What the shims preloaded into the built programs share: the call that a
 * shim's own definition stands in front of, the mode argument that an open
 * carries only when it creates, the 64-bit names of the calls forwarded to
 * the shim's own, and a log file of the shim's that its own calls leave
 * alone.  Define _GNU_SOURCE before any include.
 */
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

/* The next definition of a call the shim defines itself, looked up once at
 * each place of use: REAL(write)(fd, bytes, count). */
#define REAL(name)                                                                     \
    (*({                                                                               \
        static __typeof__(&name) real_call;                                            \
        if (real_call == NULL) real_call = (__typeof__(&name))dlsym(RTLD_NEXT, #name); \
        real_call;                                                                     \
    }))

/* Whether an open with these flags takes a mode argument. */
static inline int open_takes_mode(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

/* In an open-like function whose last named argument is flags: its mode, or
 * 0 when it has none. */
#define OPEN_MODE(flags)                           \
    ({                                             \
        mode_t open_mode = 0;                      \
        if (open_takes_mode(flags)) {              \
            va_list open_args;                     \
            va_start(open_args, flags);            \
            open_mode = va_arg(open_args, mode_t); \
            va_end(open_args);                     \
        }                                          \
        open_mode;                                 \
    })

/* open64 as the shim's open. */
#define OPEN64_AS_OPEN \
    int open64(const char* path, int flags, ...) { return open(path, flags, OPEN_MODE(flags)); }

/* pwrite64 as the shim's pwrite, or the other way round. */
#define PWRITE64_AS_PWRITE                                                    \
    ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) { \
        return pwrite(fd, bytes, count, offset);                              \
    }
#define PWRITE_AS_PWRITE64                                                  \
    ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) { \
        return pwrite64(fd, bytes, count, offset);                          \
    }

/* The shim's log, named by an environment variable, opened at its first
 * use with the real open (so that the shim does not see it): *fd goes from
 * -2 (not opened yet) to the descriptor, or -1 when there is no log. */
static inline int shim_log(int* fd, const char* variable, int (*real_open)(const char*, int, ...)) {
    if (*fd == -2) {
        const char* path = getenv(variable);
        *fd = path != NULL
                  ? real_open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644)
                  : -1;
    }
    return *fd;
}

/* Writes every byte to fd with the real write; gives up on an error. */
static inline void write_out(int fd, const void* bytes, size_t count,
                             ssize_t (*real_write)(int, const void*, size_t)) {
    const char* next = (const char*)bytes;
    while (count > 0) {
        ssize_t done = real_write(fd, next, count);
        if (done <= 0) return;
        next += done;
        count -= (size_t)done;
    }
}
