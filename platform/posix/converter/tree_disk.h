// The tree file's bytes as they are on disk, read with pread, and its
// length: taken when the file is attached, then grown by every write.
#pragma once

#include <stdint.h>
#include <sys/types.h>

class tree_disk {
public:
    // False when the file's length cannot be taken.
    bool attach(int fd);
    void detach() { fd_ = -1; }

    uint64_t length() const { return length_; }
    void grow_to(uint64_t end) {
        if (end > length_) length_ = end;
    }
    // After the file was cut back to end.
    void cut_to(uint64_t end) { length_ = end; }

    // Like pread: the bytes read, 0 at the end of the file, -1 on an error.
    ssize_t read(void* buffer, uint32_t count, uint64_t offset) const;

private:
    int fd_ = -1;
    uint64_t length_ = 0;
};
