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
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static long calls_made;
static long kill_after = -1;
static int kill_signal = SIGKILL;
static int call_log = -2; /* -2: not opened yet, -1: no log */

static void* next_symbol(const char* name);

static void log_call(const char* name) {
    static int (*real_open)(const char*, int, ...);
    static ssize_t (*real_write)(int, const void*, size_t);
    if (real_open == NULL) real_open = next_symbol("open");
    if (real_write == NULL) real_write = next_symbol("write");
    if (call_log == -2) {
        const char* path = getenv("VELTRIM_CALL_LOG");
        call_log = path != NULL
                       ? real_open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644)
                       : -1;
    }
    if (call_log < 0) return;
    char line[32];
    int length = snprintf(line, sizeof line, "%s\n", name);
    real_write(call_log, line, (size_t)length);
}

static void* next_symbol(const char* name) { return dlsym(RTLD_NEXT, name); }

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
    static ssize_t (*real)(int, const void*, size_t);
    if (real == NULL) real = next_symbol("write");
    ssize_t done = real(fd, bytes, count);
    if (fd > 2) counted("write");
    return done;
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    static ssize_t (*real)(int, const void*, size_t, off_t);
    if (real == NULL) real = next_symbol("pwrite");
    ssize_t done = real(fd, bytes, count, offset);
    counted("pwrite");
    return done;
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
    return pwrite(fd, bytes, count, offset);
}

/* The name under which an open is counted, or NULL when it creates nothing. */
static const char* creating_open(int flags) {
    if ((flags & O_TMPFILE) == O_TMPFILE) return "open_tmpfile";
    if ((flags & O_CREAT) != 0 || (flags & O_TRUNC) != 0) return "open_create";
    return NULL;
}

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
    if (creating_open(flags) != NULL) counted(creating_open(flags));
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

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    if (real == NULL) real = next_symbol("rename");
    int outcome = real(from, to);
    counted("rename");
    return outcome;
}

int unlink(const char* path) {
    static int (*real)(const char*);
    if (real == NULL) real = next_symbol("unlink");
    int outcome = real(path);
    counted("unlink");
    return outcome;
}

int fsync(int fd) {
    static int (*real)(int);
    if (real == NULL) real = next_symbol("fsync");
    int outcome = real(fd);
    counted("fsync");
    return outcome;
}

int fdatasync(int fd) {
    static int (*real)(int);
    if (real == NULL) real = next_symbol("fdatasync");
    int outcome = real(fd);
    counted("fdatasync");
    return outcome;
}

int fchmod(int fd, mode_t mode) {
    static int (*real)(int, mode_t);
    if (real == NULL) real = next_symbol("fchmod");
    int outcome = real(fd, mode);
    counted("fchmod");
    return outcome;
}

int fchown(int fd, uid_t owner, gid_t group) {
    static int (*real)(int, uid_t, gid_t);
    if (real == NULL) real = next_symbol("fchown");
    int outcome = real(fd, owner, group);
    counted("fchown");
    return outcome;
}

int ftruncate(int fd, off_t length) {
    static int (*real)(int, off_t);
    if (real == NULL) real = next_symbol("ftruncate");
    int outcome = real(fd, length);
    counted("ftruncate");
    return outcome;
}

void _exit(int code) {
    static void (*real)(int) __attribute__((noreturn));
    if (real == NULL) real = next_symbol("_exit");
    const char* path = getenv("VELTRIM_COUNT_FILE");
    if (path != NULL) {
        static int (*real_open)(const char*, int, ...);
        static ssize_t (*real_write)(int, const void*, size_t);
        if (real_open == NULL) real_open = next_symbol("open");
        if (real_write == NULL) real_write = next_symbol("write");
        int fd = real_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            char text[32];
            int length = snprintf(text, sizeof text, "%ld\n", calls_made);
            real_write(fd, text, (size_t)length);
            close(fd);
        }
    }
    real(code);
}
