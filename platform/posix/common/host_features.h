// SPDX-License-Identifier: MIT
// The host calls of the POSIX layer that not every POSIX system has.  Each
// is used where the host's headers declare it, and its nearest portable
// fallback everywhere else.  Only Linux is built and tested here, so
// KORVALD_POSIX_PORTABLE builds the fallbacks on Linux too, as on a host
// that has none of these calls, and the tests run that build as well.
#pragma once

#include <fcntl.h>
#include <unistd.h>

// Unnamed temporary files (Linux); otherwise a named one, unlinked at once.
#if defined(O_TMPFILE) && !defined(KORVALD_POSIX_PORTABLE)
#define KORVALD_HAVE_O_TMPFILE 1
#endif

// Makes a file's data (or a directory's entries) durable.  Where fsync
// stops at the drive's own cache (macOS), F_FULLFSYNC goes on to the
// medium; a file system that refuses it gets fsync.
inline int sync_to_disk(int fd) {
#if defined(F_FULLFSYNC) && !defined(KORVALD_POSIX_PORTABLE)
    if (fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
    return fsync(fd);
}
