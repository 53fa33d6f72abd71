// SPDX-License-Identifier: MIT
// The tree file's own lock on a POSIX host, as veltrim and hcbtool take it:
// an flock on the file that every path to it shares.  veltrim and a rebuild
// hold it exclusive, hcbtool's reading commands shared, so that readers
// never turn one another away.  A taker may wait a little for a holder to
// let go: the lock is tried again every few milliseconds, with a sleep in
// between (no busy spin), until the time is up; a blocking flock with an
// alarm would race with the alarm's signal.
#pragma once

#include <errno.h>
#include <sys/file.h>
#include <time.h>

enum class file_lock { held, in_use, unsupported };

// The monotonic clock in milliseconds.
inline long long monotonic_ms() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Takes the lock on fd, exclusive or shared, waiting until the monotonic
// clock reaches deadline_ms for another holder to let go.  unsupported
// where the file system has no locks (the file is then used unlocked).
inline file_lock lock_file_until(int fd, bool exclusive, long long deadline_ms) {
    constexpr long retry_ms = 20;
    int how = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (;;) {
        if (flock(fd, how) == 0) return file_lock::held;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return file_lock::unsupported;
        long long left = deadline_ms - monotonic_ms();
        if (left <= 0) return file_lock::in_use;
        long pause = left < retry_ms ? long(left) : retry_ms;
        timespec nap = {0, pause * 1000000L};
        nanosleep(&nap, nullptr);  // cut short by a signal, it is tried again
    }
}

// The same, waiting at most wait_ms from now.
inline file_lock lock_file_waiting(int fd, bool exclusive, long wait_ms) {
    return lock_file_until(fd, exclusive, monotonic_ms() + wait_ms);
}

// How long veltrim waits for hcbtool's reader (or any holder) of its tree.
constexpr long tree_lock_wait_ms = 5000;
