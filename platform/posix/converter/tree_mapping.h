// Reading the tree file: the head of the file through a read-only mapping,
// the rest through pread.
//
// A descent reads one 23-byte record per level, and a tree grown from a
// sorted list has hundreds of levels.  The levels near the root are the
// records appended first, at the start of the file, so nearly every read
// falls in the first megabytes: at 1,000,000 lines, 99 % of them in a
// sorted list and 88 % in a random one lie in the first 2 MiB.  That head
// is mapped once, shared and read-only, and read without a system call;
// reads further on go through pread, so the process's resident memory stays
// bounded by the head's size, whatever the size of the file.  Both always
// show the bytes on disk, writes made through pwrite included.
//
// A copy from the mapping that faults (an I/O error under the page, or the
// file shrunk by someone else) is a failed read, not the end of the
// process: the process's SIGBUS handler hands the fault to escape_fault.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/types.h>

class tree_mapping {
public:
    static constexpr uint64_t head_bytes = 2560 * 1024;

    // False when the file's length cannot be taken.
    bool attach(int fd);
    void detach();

    // The file's length: read when the file is attached, then grown by every
    // write.  Bytes at or past it are never read from the mapping, since
    // touching them would fault.
    uint64_t length() const { return length_; }
    void grow_to(uint64_t end) {
        if (end > length_) length_ = end;
    }
    // After the file was cut back to end.
    void cut_to(uint64_t end) { length_ = end; }

    // Like pread: the bytes read, 0 at the end of the file, -1 on an error.
    // A whole record in the head is the common case, kept inline.
    ssize_t read(void* buffer, uint32_t count, uint64_t offset) {
        if (head_ != nullptr && offset + count <= length_ && offset + count <= head_bytes) {
            return copy_from_head(buffer, count, offset) ? ssize_t(count) : -1;
        }
        return read_further(buffer, count, offset);
    }

    // Called by a SIGBUS handler: ends a faulted copy from the head as a
    // failed read; returns when no copy was under way.
    static void escape_fault(int signal_number);

private:
    ssize_t read_further(void* buffer, uint32_t count, uint64_t offset);
    bool copy_from_head(void* buffer, uint32_t count, uint64_t offset);

    int fd_ = -1;
    const uint8_t* head_ = nullptr;
    uint64_t length_ = 0;
};
