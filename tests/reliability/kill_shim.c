// SPDX-License-Identifier: MIT
/* Preloaded into veltrim by the crash tests: counts the system calls that
 * change files (writes other than to the console, creating opens, renames,
 * deletions, syncs, mode changes) and kills the process with SIGKILL right
 * after the Nth of them, so that a test can stop a real run at every such
 * point.
 *
 *   VELTRIM_KILL_AFTER=N     kill after the Nth call (unset or 0: never)
 *   VELTRIM_KILL_SIGNAL=S    send signal S instead of SIGKILL
 *   VELTRIM_COUNT_FILE=PATH  at exit, write the number of calls made there
 *   VELTRIM_CALL_LOG=PATH    write the name of each call there, one a line
 */
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "interpose.h"

static long calls_made;
static long kill_after = -1;
static int kill_signal = SIGKILL;
static int call_log = -2; /* -2: not opened yet, -1: no log */

static void log_call(const char* name) {
    if (shim_log(&call_log, "VELTRIM_CALL_LOG", &REAL(open)) < 0) return;
    char line[32];
    int length = snprintf(line, sizeof line, "%s\n", name);
    write_out(call_log, line, (size_t)length, &REAL(write));
}

static void counted(const char* name) {
    if (kill_after < 0) {
        const char* text = getenv("VELTRIM_KILL_AFTER");
        kill_after = text != NULL ? atol(text) : 0;
        const char* sig = getenv("VELTRIM_KILL_SIGNAL");
        if (sig != NULL) kill_signal = atoi(sig);
    }
    ++calls_made;
    log_call(name);
    if (kill_after > 0 && calls_made == kill_after) kill(getpid(), kill_signal);
}

ssize_t write(int fd, const void* bytes, size_t count) {
    ssize_t done = REAL(write)(fd, bytes, count);
    if (fd > 2) counted("write");
    return done;
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    ssize_t done = REAL(pwrite)(fd, bytes, count, offset);
    counted("pwrite");
    return done;
}

PWRITE64_AS_PWRITE

/* The name under which an open is counted, or NULL when it creates nothing. */
static const char* creating_open(int flags) {
    if ((flags & O_TMPFILE) == O_TMPFILE) return "open_tmpfile";
    if ((flags & O_CREAT) != 0 || (flags & O_TRUNC) != 0) return "open_create";
    return NULL;
}

int open(const char* path, int flags, ...) {
    int fd = REAL(open)(path, flags, OPEN_MODE(flags));
    if (creating_open(flags) != NULL) counted(creating_open(flags));
    return fd;
}

OPEN64_AS_OPEN

/* A counted call of the real one. */
#define COUNTED(name, ...)                     \
    ({                                         \
        int outcome = REAL(name)(__VA_ARGS__); \
        counted(#name);                        \
        outcome;                               \
    })

int rename(const char* from, const char* to) { return COUNTED(rename, from, to); }
int unlink(const char* path) { return COUNTED(unlink, path); }
int fsync(int fd) { return COUNTED(fsync, fd); }
int fdatasync(int fd) { return COUNTED(fdatasync, fd); }
int fchmod(int fd, mode_t mode) { return COUNTED(fchmod, fd, mode); }
int fchown(int fd, uid_t owner, gid_t group) { return COUNTED(fchown, fd, owner, group); }
int ftruncate(int fd, off_t length) { return COUNTED(ftruncate, fd, length); }

void _exit(int code) {
    const char* path = getenv("VELTRIM_COUNT_FILE");
    if (path != NULL) {
        int fd = REAL(open)(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            char text[32];
            int length = snprintf(text, sizeof text, "%ld\n", calls_made);
            write_out(fd, text, (size_t)length, &REAL(write));
            close(fd);
        }
    }
    REAL(_exit)(code);
}
