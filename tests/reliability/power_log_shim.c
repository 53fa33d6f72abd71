/* Preloaded into veltrim by the power-cut replay: logs every successful
 * system call that opens or changes a file, with its descriptor or paths
 * and the bytes written, so that a test can work out what a disk would
 * keep if the power went after any of them.
 *
 *   VELTRIM_POWER_LOG=PATH   the log; one record per call:
 *     O fd flags\npath\n         an open (any flags)
 *     W fd offset count\nbytes   a write (offset -1: at the file position)
 *     T fd length\n              ftruncate
 *     S fd\n                     fsync or fdatasync
 *     R\nfrom\nto\n              rename (renameat from the current directory)
 *     U\npath\n                  unlink
 *     L fd\nto\n                 linkat of an open file (AT_EMPTY_PATH)
 *     X name\n                   a call the replay cannot model
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int log_fd = -2; /* -2: not opened yet, -1: no log */

static void* next_symbol(const char* name) { return dlsym(RTLD_NEXT, name); }

static void put(const void* bytes, size_t count) {
    static ssize_t (*real_write)(int, const void*, size_t);
    static int (*real_open)(const char*, int, ...);
    if (real_write == NULL) real_write = next_symbol("write");
    if (real_open == NULL) real_open = next_symbol("open");
    if (log_fd == -2) {
        const char* path = getenv("VELTRIM_POWER_LOG");
        log_fd = path != NULL
                     ? real_open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644)
                     : -1;
    }
    if (log_fd < 0) return;
    const char* next = bytes;
    while (count > 0) {
        ssize_t done = real_write(log_fd, next, count);
        if (done <= 0) return;
        next += done;
        count -= (size_t)done;
    }
}

static void put_text(const char* format, ...) {
    char text[4200];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length > 0) put(text, (size_t)length < sizeof text ? (size_t)length : sizeof text - 1);
}

static int is_log(int fd) { return fd == log_fd; }

int open(const char* path, int flags, ...) {
    static int (*real)(const char*, int, ...);
    if (real == NULL) real = next_symbol("open");
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    int fd = real(path, flags, mode);
    if (fd >= 0 && !is_log(fd)) put_text("O %d %d\n%s\n", fd, flags, path);
    return fd;
}

int open64(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    return open(path, flags, mode);
}

int creat(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }

static void log_write(int fd, long long offset, const void* bytes, ssize_t done) {
    if (done <= 0 || fd <= 2 || is_log(fd)) return;
    put_text("W %d %lld %zd\n", fd, offset, done);
    put(bytes, (size_t)done);
}

ssize_t write(int fd, const void* bytes, size_t count) {
    static ssize_t (*real)(int, const void*, size_t);
    if (real == NULL) real = next_symbol("write");
    ssize_t done = real(fd, bytes, count);
    log_write(fd, -1, bytes, done);
    return done;
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    static ssize_t (*real)(int, const void*, size_t, off_t);
    if (real == NULL) real = next_symbol("pwrite");
    ssize_t done = real(fd, bytes, count, offset);
    log_write(fd, (long long)offset, bytes, done);
    return done;
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
    return pwrite(fd, bytes, count, offset);
}

int ftruncate(int fd, off_t length) {
    static int (*real)(int, off_t);
    if (real == NULL) real = next_symbol("ftruncate");
    int outcome = real(fd, length);
    if (outcome == 0) put_text("T %d %lld\n", fd, (long long)length);
    return outcome;
}

int fsync(int fd) {
    static int (*real)(int);
    if (real == NULL) real = next_symbol("fsync");
    int outcome = real(fd);
    if (outcome == 0) put_text("S %d\n", fd);
    return outcome;
}

int fdatasync(int fd) {
    static int (*real)(int);
    if (real == NULL) real = next_symbol("fdatasync");
    int outcome = real(fd);
    if (outcome == 0) put_text("S %d\n", fd);
    return outcome;
}

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    if (real == NULL) real = next_symbol("rename");
    int outcome = real(from, to);
    if (outcome == 0) put_text("R\n%s\n%s\n", from, to);
    return outcome;
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    static int (*real)(int, const char*, int, const char*);
    if (real == NULL) real = next_symbol("renameat");
    int outcome = real(from_dir, from, to_dir, to);
    if (outcome != 0) return outcome;
    if (from_dir == AT_FDCWD && to_dir == AT_FDCWD)
        put_text("R\n%s\n%s\n", from, to);
    else
        put_text("X renameat\n");
    return outcome;
}

int unlink(const char* path) {
    static int (*real)(const char*);
    if (real == NULL) real = next_symbol("unlink");
    int outcome = real(path);
    if (outcome == 0) put_text("U\n%s\n", path);
    return outcome;
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    static int (*real)(int, const char*, int, const char*, int);
    if (real == NULL) real = next_symbol("linkat");
    int outcome = real(from_dir, from, to_dir, to, flags);
    if (outcome != 0) return outcome;
    if ((flags & AT_EMPTY_PATH) != 0 && from[0] == 0 && to_dir == AT_FDCWD)
        put_text("L %d\n%s\n", from_dir, to);
    else
        put_text("X linkat\n");
    return outcome;
}
