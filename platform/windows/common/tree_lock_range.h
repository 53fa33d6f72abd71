// SPDX-License-Identifier: MIT
// The byte range that veltrim and hcbtool lock on the tree file to take
// their turns at it: far past any record (records start below 2^31), so
// that the lock, which Windows enforces on the bytes it covers, never
// stands in the way of a read or a write.  Exclusive for veltrim and a
// rebuild, shared for hcbtool's reading commands, so that readers never
// turn one another away.  A taker may wait a little for a holder to let
// go: the range is tried again every few milliseconds, sleeping in between.
#pragma once

#include <windows.h>

inline OVERLAPPED tree_lock_range() {
    OVERLAPPED at = {};
    at.Offset = 0;
    at.OffsetHigh = 0x40000000;
    return at;
}

// Takes the range without waiting; false with GetLastError() set when it
// cannot be had (ERROR_LOCK_VIOLATION: another holds it).
inline bool lock_tree_range(HANDLE file, bool exclusive) {
    OVERLAPPED at = tree_lock_range();
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(file, flags, 0, 1, 0, &at) != 0;
}

// How long veltrim waits for hcbtool's reader (or any holder) of its tree.
constexpr DWORD tree_lock_wait_ms = 5000;

// Takes the range, waiting up to wait_ms for another holder to let go;
// between the tries between() is called (veltrim: to end the run there
// when a console event asked for it).  false with GetLastError() set as
// for lock_tree_range once the time is up or the lock cannot be had.
inline bool lock_tree_range_waiting(HANDLE file, bool exclusive, DWORD wait_ms,
                                    void (*between)() = nullptr) {
    constexpr DWORD retry_ms = 20;
    ULONGLONG deadline = GetTickCount64() + wait_ms;
    for (;;) {
        if (lock_tree_range(file, exclusive)) return true;
        if (GetLastError() != ERROR_LOCK_VIOLATION) return false;
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            SetLastError(ERROR_LOCK_VIOLATION);
            return false;
        }
        if (between != nullptr) between();
        ULONGLONG left = deadline - now;
        Sleep(DWORD(left < retry_ms ? left : retry_ms));
    }
}
