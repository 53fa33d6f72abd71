// Reads of the tree file as it is on disk.
#include "tree_disk.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

bool tree_disk::attach(int fd) {
    struct stat status;
    if (fstat(fd, &status) != 0) return false;
    fd_ = fd;
    length_ = uint64_t(status.st_size);
    return true;
}

ssize_t tree_disk::read(void* buffer, uint32_t count, uint64_t offset) const {
    if (offset >= length_) return 0;
    uint64_t available = length_ - offset;
    uint32_t wanted = uint32_t(count < available ? count : available);
    ssize_t got;
    do {
        got = pread(fd_, buffer, wanted, off_t(offset));
    } while (got < 0 && errno == EINTR);
    return got;
}
