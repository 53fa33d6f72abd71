// Reading the tree file through a few fixed-size read-only mappings.
//
// A descent reads one 23-byte record per level, and a deep tree has
// hundreds of levels, so one system call per record would dominate the
// run.  A handful of shared, read-only windows onto the file serve the reads
// from the page cache instead; they always show the bytes on disk, writes
// made through pwrite included.  Memory stays bounded by the windows, not
// the file.  Where mapping is not possible, reads fall back to pread.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

class mapped_windows {
public:
    void attach(int fd);
    void detach();

    // The file's length as last seen; bytes at or past it are never read
    // from a mapping.
    void set_length(uint64_t length) { length_ = length; }
    void grow_to(uint64_t end) {
        if (end > length_) length_ = end;
    }

    // Like pread: the bytes read, 0 at the end of the file, -1 on an error.
    ssize_t read(void* buffer, uint32_t count, uint64_t offset);

private:
    static constexpr int window_count = 8;
    static constexpr uint64_t window_size = 128 * 1024;

    struct window {
        const uint8_t* data = nullptr;
        uint64_t start = 0;
        uint64_t last_use = 0;
    };

    const window* find(uint64_t offset, uint64_t count);
    const window* map_window(uint64_t offset, uint64_t count);

    int fd_ = -1;
    bool mapping_failed_ = false;
    uint64_t length_ = 0;
    uint64_t clock_ = 0;
    window windows_[window_count];
};
