// SPDX-License-Identifier: MIT
// The binary file operations of veltrim's POSIX layer, and the raw calls
// beneath the shared table of open files.  Each handle keeps its own file
// position there (positioned_files.h), so reads and writes go through pread
// and pwrite; the tree file
// is read and written by the tree store in the core (converter/hcb), which
// asks for its bytes at an offset.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../common/file_calls.h"
#include "../common/host_features.h"
#include "layer.h"
#include "positioned_files.h"

using open_files::file_role;
using open_files::open_file;

namespace {

ssize_t pread_whole(int fd, void* buffer, uint32_t count, uint64_t offset) {
    ssize_t got;
    do {
        got = pread(fd, buffer, count, off_t(offset));
    } while (got < 0 && errno == EINTR);
    return got;
}

}  // namespace

platform::handle posix_layer::track(int fd, file_role role) { return open_files::track(fd, role); }

int posix_layer::descriptor(platform::handle file) {
    open_file* f = open_files::find(file);
    return f != nullptr ? int(f->native) : -1;
}

void file_layer::close_file(const open_file& file) { ::close(int(file.native)); }

int32_t positioned_layer::read_at(open_files::native_file file, void* buffer, uint32_t count,
                                  uint64_t offset) {
    ssize_t got = pread_whole(int(file), buffer, count, offset);
    return got < 0 ? -1 : int32_t(got);
}

bool positioned_layer::write_at(open_files::native_file file, const void* bytes, uint32_t count,
                                uint64_t offset) {
    return write_all(int(file), bytes, count, int64_t(offset));
}

bool positioned_layer::length(open_files::native_file file, uint64_t* bytes) {
    struct stat status;
    if (fstat(int(file), &status) != 0) return false;
    *bytes = uint64_t(status.st_size);
    return true;
}

bool platform::sync(handle file) {
    open_file* f = open_files::find(file);
    if (f == nullptr) return false;
    return sync_to_disk(int(f->native)) == 0;
}

bool platform::truncate(handle file, uint32_t length) {
    open_file* f = open_files::find(file);
    return f != nullptr && ftruncate(int(f->native), off_t(length)) == 0;
}

bool platform::reaches(handle, uint32_t) { return true; }
