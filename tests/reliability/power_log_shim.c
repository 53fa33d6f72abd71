// SPDX-License-Identifier: MIT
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
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "interpose.h"

static int log_fd = -2; /* -2: not opened yet, -1: no log */

static void put(const void* bytes, size_t count) {
    if (shim_log(&log_fd, "VELTRIM_POWER_LOG", &REAL(open)) < 0) return;
    write_out(log_fd, bytes, count, &REAL(write));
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
    int fd = REAL(open)(path, flags, OPEN_MODE(flags));
    if (fd >= 0 && !is_log(fd)) put_text("O %d %d\n%s\n", fd, flags, path);
    return fd;
}

OPEN64_AS_OPEN

int creat(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }

static void log_write(int fd, long long offset, const void* bytes, ssize_t done) {
    if (done <= 0 || fd <= 2 || is_log(fd)) return;
    put_text("W %d %lld %zd\n", fd, offset, done);
    put(bytes, (size_t)done);
}

ssize_t write(int fd, const void* bytes, size_t count) {
    ssize_t done = REAL(write)(fd, bytes, count);
    log_write(fd, -1, bytes, done);
    return done;
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    ssize_t done = REAL(pwrite)(fd, bytes, count, offset);
    log_write(fd, (long long)offset, bytes, done);
    return done;
}

PWRITE64_AS_PWRITE

int ftruncate(int fd, off_t length) {
    int outcome = REAL(ftruncate)(fd, length);
    if (outcome == 0) put_text("T %d %lld\n", fd, (long long)length);
    return outcome;
}

int fsync(int fd) {
    int outcome = REAL(fsync)(fd);
    if (outcome == 0) put_text("S %d\n", fd);
    return outcome;
}

int fdatasync(int fd) {
    int outcome = REAL(fdatasync)(fd);
    if (outcome == 0) put_text("S %d\n", fd);
    return outcome;
}

int rename(const char* from, const char* to) {
    int outcome = REAL(rename)(from, to);
    if (outcome == 0) put_text("R\n%s\n%s\n", from, to);
    return outcome;
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    int outcome = REAL(renameat)(from_dir, from, to_dir, to);
    if (outcome != 0) return outcome;
    if (from_dir == AT_FDCWD && to_dir == AT_FDCWD)
        put_text("R\n%s\n%s\n", from, to);
    else
        put_text("X renameat\n");
    return outcome;
}

int unlink(const char* path) {
    int outcome = REAL(unlink)(path);
    if (outcome == 0) put_text("U\n%s\n", path);
    return outcome;
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    int outcome = REAL(linkat)(from_dir, from, to_dir, to, flags);
    if (outcome != 0) return outcome;
    if ((flags & AT_EMPTY_PATH) != 0 && from[0] == 0 && to_dir == AT_FDCWD)
        put_text("L %d\n%s\n", from_dir, to);
    else
        put_text("X linkat\n");
    return outcome;
}
