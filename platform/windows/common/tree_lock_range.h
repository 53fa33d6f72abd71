// SPDX-License-Identifier: MIT
// The byte range that veltrim and hcbtool lock on the tree file to take
// their turns at it: far past any record (records start below 2^31), so
// that the lock, which Windows enforces on the bytes it covers, never
// stands in the way of a read or a write.  Exclusive for veltrim and a
// rebuild, shared for hcbtool's reading commands.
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
