// Reading the tree file through one read-only mapping.
//
// A descent reads one 23-byte record per level, and a tree grown from a
// sorted list has hundreds of levels, so a system call per record would
// dominate the run.  The file is mapped once, shared and read-only, over the
// whole range that links can reach (below 2^31), so that reads come straight
// from the page cache; the mapping always shows the bytes on disk, writes
// made through pwrite included.  Where mapping is not possible, reads go
// through pread.
//
// The pages a descent touches would stay counted in the process's resident
// memory and grow with the file, so once a budget of them has been touched the
// mapping lets go of them all (they stay in the page cache) and starts
// counting again.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

class tree_mapping {
public:
    // The kernel maps the pages around a faulting page too, so touched
    // memory is counted in blocks of that size.
    static constexpr uint64_t block_bytes = 64 * 1024;
    static constexpr uint32_t resident_budget = 24;  // 1.5 MiB

    void attach(int fd);
    void detach();

    // The file's length: read when the file is attached, then grown by every
    // write.  Bytes at or past it are never read from the mapping, since
    // touching them would fault.
    uint64_t length() const { return length_; }
    void grow_to(uint64_t end) {
        if (end > length_) length_ = end;
    }

    // Like pread: the bytes read, 0 at the end of the file, -1 on an error.
    ssize_t read(void* buffer, uint32_t count, uint64_t offset);

private:
    void touch(uint64_t block);
    void release_pages();

    int fd_ = -1;
    const uint8_t* data_ = nullptr;
    uint64_t mapped_ = 0;
    uint64_t length_ = 0;
    uint32_t resident_ = 0;
    uint64_t highest_block_ = 0;
};
