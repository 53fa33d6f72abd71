// Reads of the tree file: its head from a mapping, the rest with pread.
#include "tree_mapping.h"

#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

void tree_mapping::attach(int fd) {
    detach();
    fd_ = fd;
    struct stat status;
    length_ = fstat(fd, &status) == 0 ? uint64_t(status.st_size) : 0;
    // Mapping past the end of the file reserves address space only.
    void* head = mmap(nullptr, head_bytes, PROT_READ, MAP_SHARED, fd, 0);
    if (head != MAP_FAILED) head_ = static_cast<const uint8_t*>(head);
}

void tree_mapping::detach() {
    if (head_ != nullptr) munmap(const_cast<uint8_t*>(head_), head_bytes);
    head_ = nullptr;
    fd_ = -1;
}

ssize_t tree_mapping::read_further(void* buffer, uint32_t count, uint64_t offset) {
    if (offset >= length_) return 0;
    uint64_t available = length_ - offset;
    uint64_t wanted = count < available ? count : available;
    if (head_ != nullptr && offset + wanted <= head_bytes) {
        memcpy(buffer, head_ + offset, wanted);
        return ssize_t(wanted);
    }
    ssize_t got;
    do {
        got = pread(fd_, buffer, count, off_t(offset));
    } while (got < 0 && errno == EINTR);
    return got;
}
