// SPDX-License-Identifier: MIT
// The system calls of a rebuild's replacement of the tree, one virtual
// each, so that tests can fail or stop it at any one of them.  Each host's
// layer (platform/<host>/hcbtool/replace_calls.cpp) supplies the real ones;
// errors are given in errno.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "native_file.h"

class replace_calls {
public:
    virtual ~replace_calls() = default;
    // Files by descriptor: the beside-file, the redo, the directory.
    virtual int open(const char* path, int flags, mode_t mode);
    virtual int flock(int fd, int operation);
    virtual ssize_t write(int fd, const void* bytes, size_t count);
    virtual ssize_t read(int fd, void* bytes, size_t count);
    virtual int fchmod(int fd, mode_t mode);
    virtual int fchown(int fd, unsigned owner, unsigned group);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);
    // The tree file itself, as the lock holds it open: written in place.
    virtual long long write_tree(native_file file, uint64_t offset, const void* bytes,
                                 size_t count);
    virtual int truncate_tree(native_file file, uint64_t length);
    virtual int sync_tree(native_file file);
};
