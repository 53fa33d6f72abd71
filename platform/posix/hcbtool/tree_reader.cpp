// Reads tree records with pread, so no file position is shared or kept.
#include "tree_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

tree_reader::~tree_reader() {
    if (file != no_native_file) close(file);
}

bool tree_reader::open(const char* path) {
    // Without blocking, so that a FIFO is refused rather than waited on.
    file = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        last_error = errno;
        return false;
    }
    struct stat facts;
    if (fstat(file, &facts) != 0) {
        last_error = errno;
        return false;
    }
    if (!S_ISREG(facts.st_mode)) {
        last_error = S_ISDIR(facts.st_mode) ? EISDIR : EINVAL;
        not_regular = !S_ISDIR(facts.st_mode);
        return false;
    }
    int flags = fcntl(file, F_GETFL);
    if (flags < 0 || fcntl(file, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        last_error = errno;
        return false;
    }
    file_length = uint64_t(facts.st_size);
    return true;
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

uint32_t tree_reader::descent_length() const {
    return file_length < 0xFFFFFFFFu ? uint32_t(file_length) : 0xFFFFFFFFu;
}
