// The read-only mapping of the tree file.
#include "tree_mapping.h"

#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every record starts below 2^31; the last one ends 23 bytes later.
constexpr uint64_t reachable_bytes = (uint64_t(1) << 31) + 4096;

// One bit for each block of the mapping: touched since the last release.
uint8_t touched_blocks[reachable_bytes / tree_mapping::block_bytes / 8 + 1];

}  // namespace

void tree_mapping::attach(int fd) {
    detach();
    fd_ = fd;
    struct stat status;
    length_ = fstat(fd, &status) == 0 ? uint64_t(status.st_size) : 0;
    if (sizeof(void*) < 8) return;  // no room for the mapping: pread it is
    // Mapping past the end of the file reserves address space only.
    void* data = mmap(nullptr, reachable_bytes, PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) return;
    data_ = static_cast<const uint8_t*>(data);
    mapped_ = reachable_bytes;
}

void tree_mapping::detach() {
    if (data_ != nullptr) {
        munmap(const_cast<uint8_t*>(data_), mapped_);
        memset(touched_blocks, 0, highest_block_ / 8 + 1);
    }
    data_ = nullptr;
    mapped_ = 0;
    resident_ = 0;
    highest_block_ = 0;
    fd_ = -1;
}

void tree_mapping::release_pages() {
    madvise(const_cast<uint8_t*>(data_), (highest_block_ + 1) * block_bytes, MADV_DONTNEED);
    memset(touched_blocks, 0, highest_block_ / 8 + 1);
    resident_ = 0;
}

void tree_mapping::touch(uint64_t block) {
    uint8_t bit = uint8_t(1u << (block % 8));
    if (touched_blocks[block / 8] & bit) return;
    if (resident_ == resident_budget) release_pages();
    touched_blocks[block / 8] |= bit;
    ++resident_;
    if (block > highest_block_) highest_block_ = block;
}

ssize_t tree_mapping::read(void* buffer, uint32_t count, uint64_t offset) {
    if (offset >= length_) return 0;
    uint64_t available = length_ - offset;
    uint64_t wanted = count < available ? count : available;
    if (data_ == nullptr || offset + wanted > mapped_) {
        ssize_t got;
        do {
            got = pread(fd_, buffer, count, off_t(offset));
        } while (got < 0 && errno == EINTR);
        return got;
    }
    touch(offset / block_bytes);
    touch((offset + wanted - 1) / block_bytes);
    memcpy(buffer, data_ + offset, wanted);
    return ssize_t(wanted);
}
