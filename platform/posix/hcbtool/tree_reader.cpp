// SPDX-License-Identifier: MIT
// Reads tree records with pread, so no file position is shared or kept.
#include "tree_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../common/file_calls.h"

tree_reader::~tree_reader() {
    if (file != no_native_file) close(file);
}

bool tree_reader::open(const char* path) {
    struct stat facts = {};
    file = open_regular_file(path, O_RDONLY, 0, &facts);
    if (file != no_native_file) {
        file_length = uint64_t(facts.st_size);
        return true;
    }
    // A mode in facts: the name was opened and found to be no regular file.
    if (facts.st_mode != 0 && !S_ISREG(facts.st_mode)) {
        last_error = S_ISDIR(facts.st_mode) ? EISDIR : EINVAL;
        not_regular = !S_ISDIR(facts.st_mode);
    } else {
        last_error = errno;
    }
    return false;
}

read_status tree_reader::read(uint64_t offset, uint8_t raw[hcb_record_size]) {
    uint32_t got = 0;
    while (got < hcb_record_size) {
        ssize_t n = pread(file, raw + got, hcb_record_size - got, off_t(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            last_error = errno;
            return read_status::failed;
        }
        if (n == 0) return read_status::short_read;
        got += uint32_t(n);
    }
    return read_status::whole;
}
