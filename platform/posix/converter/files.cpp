// The binary file operations of veltrim's POSIX layer, and the raw close
// beneath the shared table of open files.  Each handle keeps its own file
// position, so reads and writes go through pread and pwrite; the tree file
// is read and written by the tree store in the core (converter/hcb), which
// asks for its bytes at an offset.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../common/host_features.h"
#include "layer.h"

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

bool pwrite_all(int fd, const void* bytes, uint32_t count, uint64_t offset) {
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t done = pwrite(fd, next, count, off_t(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        next += done;
        count -= uint32_t(done);
        offset += uint64_t(done);
    }
    return true;
}

}  // namespace

platform::handle posix_layer::track(int fd, file_role role) { return open_files::track(fd, role); }

int posix_layer::descriptor(platform::handle file) {
    open_file* f = open_files::find(file);
    return f != nullptr ? int(f->native) : -1;
}

void file_layer::close_file(const open_file& file) { ::close(int(file.native)); }

int32_t platform::read(handle file, void* buffer, uint32_t count) {
    open_file* f = open_files::find(file);
    if (f == nullptr) return -1;
    ssize_t got = pread_whole(int(f->native), buffer, count, f->position);
    if (got < 0) return -1;
    f->position += uint64_t(got);
    return int32_t(got);
}

bool platform::write(handle file, const void* bytes, uint32_t count) {
    open_file* f = open_files::find(file);
    if (f == nullptr) return false;
    if (!pwrite_all(int(f->native), bytes, count, f->position)) return false;
    f->position += count;
    return true;
}

bool platform::seek(handle file, uint32_t offset) {
    open_file* f = open_files::find(file);
    if (f == nullptr) return false;
    f->position = offset;
    return true;
}

bool platform::length(handle file, uint32_t* bytes) {
    open_file* f = open_files::find(file);
    if (f == nullptr) return false;
    struct stat status;
    if (fstat(int(f->native), &status) != 0) return false;
    uint64_t known = uint64_t(status.st_size);
    if (known > UINT32_MAX) return false;
    *bytes = uint32_t(known);
    return true;
}

bool platform::sync(handle file) {
    open_file* f = open_files::find(file);
    if (f == nullptr) return false;
    if (sync_to_disk(int(f->native)) != 0) return false;
    // A tree this run created needs its name on disk too before the list
    // may go.
    const char* created = posix_layer::created_tree_path();
    bool created_tree = f->role == file_role::tree && created != nullptr;
    return !created_tree || posix_layer::sync_directory_of(created);
}

int32_t platform::read_at(handle file, uint32_t offset, void* buffer, uint32_t count) {
    open_file* f = open_files::find(file);
    if (f == nullptr) return -1;
    ssize_t got = pread_whole(int(f->native), buffer, count, offset);
    return got < 0 ? -1 : int32_t(got);
}

bool platform::write_at(handle file, uint32_t offset, const void* bytes, uint32_t count) {
    open_file* f = open_files::find(file);
    return f != nullptr && pwrite_all(int(f->native), bytes, count, offset);
}

bool platform::truncate(handle file, uint32_t length) {
    open_file* f = open_files::find(file);
    return f != nullptr && ftruncate(int(f->native), off_t(length)) == 0;
}

bool platform::reaches(handle, uint32_t) { return true; }
