// SPDX-License-Identifier: MIT
/* Preloaded into veltrim by the host tests to bring about faults that a
 * healthy disk never shows:
 *
 *   VELTRIM_FAIL_TREE_PREAD=N  the Nth pread of the tree file and every
 *                            one after it fail with EIO
 *   VELTRIM_FAIL_FCHMOD=1    fchmod fails with EPERM
 *   VELTRIM_FAIL_TREE_FSTAT=N  the Nth fstat of the tree file fails with EIO
 *   VELTRIM_SHORT_TREE_PWRITE=N  the Nth pwrite of the tree file writes only
 *                            the first half of its bytes, and the pwrite
 *                            after it fails with ENOSPC; with
 *   VELTRIM_SHORT_THEN_KILL=1  the process is killed right after that
 *                            short write instead, as a kill stops a long
 *                            write at a page boundary
 *   VELTRIM_FAIL_TREE_PWRITE=N   the Nth pwrite of the tree file fails with
 *                            ENOSPC
 *   VELTRIM_FAIL_TREE_FTRUNCATE=1  every ftruncate of the tree file fails
 *                            with EIO
 */
#define _GNU_SOURCE
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "interpose.h"

static int asked(const char* name) {
    const char* value = getenv(name);
    return value != NULL && value[0] == '1';
}

int fchmod(int fd, mode_t mode) {
    if (asked("VELTRIM_FAIL_FCHMOD")) {
        errno = EPERM;
        return -1;
    }
    return REAL(fchmod)(fd, mode);
}

static int is_tree(int fd) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length < 0) return 0;
    path[length] = 0;
    const char* name = strrchr(path, '/');
    return name != NULL && strcmp(name, "/KORVALD.HCB") == 0;
}

int fstat(int fd, struct stat* status) {
    static long tree_calls;
    const char* nth = getenv("VELTRIM_FAIL_TREE_FSTAT");
    if (nth != NULL && is_tree(fd) && ++tree_calls == atol(nth)) {
        errno = EIO;
        return -1;
    }
    return REAL(fstat)(fd, status);
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off64_t offset) {
    static long tree_calls;
    static long fail_at = -1;
    const char* shorten = getenv("VELTRIM_SHORT_TREE_PWRITE");
    const char* fail = getenv("VELTRIM_FAIL_TREE_PWRITE");
    if ((shorten == NULL && fail == NULL) || !is_tree(fd))
        return REAL(pwrite64)(fd, bytes, count, offset);
    ++tree_calls;
    if (fail != NULL && tree_calls == atol(fail)) fail_at = tree_calls;
    if (tree_calls == fail_at) {
        errno = ENOSPC;
        return -1;
    }
    if (shorten != NULL && tree_calls == atol(shorten) && count > 1) {
        fail_at = tree_calls + 1;
        ssize_t done = REAL(pwrite64)(fd, bytes, count / 2, offset);
        if (asked("VELTRIM_SHORT_THEN_KILL")) kill(getpid(), SIGKILL);
        return done;
    }
    return REAL(pwrite64)(fd, bytes, count, offset);
}

PWRITE_AS_PWRITE64

int ftruncate64(int fd, off64_t length) {
    if (asked("VELTRIM_FAIL_TREE_FTRUNCATE") && is_tree(fd)) {
        errno = EIO;
        return -1;
    }
    return REAL(ftruncate64)(fd, length);
}

int ftruncate(int fd, off_t length) { return ftruncate64(fd, length); }

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
    static long tree_calls;
    const char* nth = getenv("VELTRIM_FAIL_TREE_PREAD");
    if (nth != NULL && is_tree(fd) && ++tree_calls >= atol(nth)) {
        errno = EIO;
        return -1;
    }
    return REAL(pread64)(fd, buffer, count, offset);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    return pread64(fd, buffer, count, offset);
}
