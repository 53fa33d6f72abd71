// SPDX-License-Identifier: MIT
// A tree file's raw reads on a POSIX host: pread at each offset, so that no
// file position is shared or kept.
#include "tree_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../common/file_calls.h"

opened_file open_tree_file(const char* path) {
    opened_file opened;
    struct stat facts = {};
    int fd = open_regular_file(path, O_RDONLY, 0, &facts);
    if (fd >= 0) {
        opened.file = fd;
        opened.length = uint64_t(facts.st_size);
        return opened;
    }
    // A mode in facts: the name was opened and found to be no regular file.
    if (facts.st_mode != 0 && !S_ISREG(facts.st_mode)) {
        opened.error = S_ISDIR(facts.st_mode) ? EISDIR : EINVAL;
        opened.not_regular = !S_ISDIR(facts.st_mode);
    } else {
        opened.error = errno;
    }
    return opened;
}

bool tree_file_length(native_file file, uint64_t* length, int* error) {
    struct stat facts;
    if (fstat(file, &facts) != 0) {
        *error = errno;
        return false;
    }
    *length = uint64_t(facts.st_size);
    return true;
}

long long read_tree_file(native_file file, uint64_t offset, uint8_t* bytes, size_t count,
                         int* error) {
    for (;;) {
        ssize_t n = pread(file, bytes, count, off_t(offset));
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        *error = errno;
        return -1;
    }
}

void close_tree_file(native_file file) { close(file); }
