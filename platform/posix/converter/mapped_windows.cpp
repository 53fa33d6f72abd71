// Mapped windows onto the tree file.
#include "mapped_windows.h"

#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

void mapped_windows::attach(int fd) {
    detach();
    fd_ = fd;
    mapping_failed_ = false;
    struct stat status;
    length_ = fstat(fd, &status) == 0 ? uint64_t(status.st_size) : 0;
}

void mapped_windows::detach() {
    for (window& w : windows_) {
        if (w.data != nullptr) munmap(const_cast<uint8_t*>(w.data), window_size);
        w = window();
    }
    fd_ = -1;
}

const mapped_windows::window* mapped_windows::find(uint64_t offset, uint64_t count) {
    for (window& w : windows_) {
        if (w.data != nullptr && offset >= w.start && offset + count <= w.start + window_size) {
            w.last_use = ++clock_;
            return &w;
        }
    }
    return nullptr;
}

const mapped_windows::window* mapped_windows::map_window(uint64_t offset, uint64_t count) {
    uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    if (count > window_size - page) return nullptr;
    uint64_t start = offset - offset % window_size;
    if (offset + count > start + window_size) start = offset - offset % page;
    window* oldest = &windows_[0];
    for (window& w : windows_) {
        if (w.last_use < oldest->last_use) oldest = &w;
    }
    if (oldest->data != nullptr) munmap(const_cast<uint8_t*>(oldest->data), window_size);
    *oldest = window();
    // Mapping past the end of the file is allowed; only bytes below the
    // known length are ever touched.
    void* data = mmap(nullptr, window_size, PROT_READ, MAP_SHARED, fd_, off_t(start));
    if (data == MAP_FAILED) {
        mapping_failed_ = true;
        return nullptr;
    }
    oldest->data = static_cast<const uint8_t*>(data);
    oldest->start = start;
    oldest->last_use = ++clock_;
    return oldest;
}

ssize_t mapped_windows::read(void* buffer, uint32_t count, uint64_t offset) {
    if (offset >= length_) return 0;
    uint64_t available = length_ - offset;
    uint64_t wanted = count < available ? count : available;
    const window* w = mapping_failed_ ? nullptr : find(offset, wanted);
    if (w == nullptr && !mapping_failed_) w = map_window(offset, wanted);
    if (w == nullptr) {
        ssize_t got;
        do {
            got = pread(fd_, buffer, count, off_t(offset));
        } while (got < 0 && errno == EINTR);
        return got;
    }
    memcpy(buffer, w->data + (offset - w->start), wanted);
    return ssize_t(wanted);
}
