// The handle table of veltrim's POSIX layer, and the binary file
// operations.  Each handle keeps its own file position, so reads and writes
// go through pread and pwrite; the tree file is read through a read-only
// mapping, because a descent reads many small records.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "layer.h"
#include "tree_mapping.h"

namespace {

constexpr int table_size = 32;
constexpr size_t path_max = 4096;

struct open_file {
    int fd = -1;
    posix_layer::file_kind kind = posix_layer::file_kind::plain;
    uint64_t position = 0;
    char path[path_max] = {};
};

open_file table[table_size];
tree_mapping tree_reads;

open_file* entry(platform::handle file) {
    if (file < 0 || file >= table_size || table[file].fd < 0) return nullptr;
    return &table[file];
}

}  // namespace

platform::handle posix_layer::adopt(int fd, file_kind kind, const char* path) {
    for (int i = 0; i < table_size; ++i) {
        if (table[i].fd >= 0) continue;
        if (kind == file_kind::tree && !tree_reads.attach(fd)) break;
        table[i].fd = fd;
        table[i].kind = kind;
        table[i].position = 0;
        table[i].path[0] = 0;
        if (path != nullptr) strncpy(table[i].path, path, path_max - 1);
        return i;
    }
    ::close(fd);
    return platform::no_handle;
}

int posix_layer::descriptor(platform::handle file) {
    open_file* f = entry(file);
    return f != nullptr ? f->fd : -1;
}

const char* posix_layer::path_of(platform::handle file) {
    open_file* f = entry(file);
    return f != nullptr ? f->path : "";
}

void posix_layer::release(platform::handle file) {
    open_file* f = entry(file);
    if (f == nullptr) return;
    if (f->kind == file_kind::tree) tree_reads.detach();
    f->fd = -1;
    f->path[0] = 0;
}

void posix_layer::close_all() {
    for (int i = 0; i < table_size; ++i) platform::close(i);
}

void posix_layer::remove_unfinished_new_list() {
    for (int i = 0; i < table_size; ++i) {
        if (table[i].fd >= 0 && table[i].kind == file_kind::new_list) unlink(table[i].path);
    }
}

platform::handle platform::create_temp() {
    const char* dir = getenv("TMPDIR");
    if (dir == nullptr || dir[0] == 0) dir = "/tmp";
    // An unnamed file: nothing can clash with it, and it is gone whenever the
    // process ends, even when it is killed.
    int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        char name[path_max];
        snprintf(name, sizeof name, "%s/veltrim-XXXXXX", dir);
        fd = mkstemp(name);
        if (fd >= 0) unlink(name);
    }
    if (fd < 0) return no_handle;
    return posix_layer::adopt(fd, posix_layer::file_kind::bucket);
}

int32_t platform::read(handle file, void* buffer, uint32_t count) {
    open_file* f = entry(file);
    if (f == nullptr) return -1;
    ssize_t got;
    if (f->kind == posix_layer::file_kind::tree) {
        got = tree_reads.read(buffer, count, f->position);
    } else {
        do {
            got = pread(f->fd, buffer, count, off_t(f->position));
        } while (got < 0 && errno == EINTR);
    }
    if (got < 0) return -1;
    f->position += uint64_t(got);
    return int32_t(got);
}

bool platform::write(handle file, const void* bytes, uint32_t count) {
    open_file* f = entry(file);
    if (f == nullptr) return false;
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t done = pwrite(f->fd, next, count, off_t(f->position));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        next += done;
        count -= uint32_t(done);
        f->position += uint64_t(done);
    }
    if (f->kind == posix_layer::file_kind::tree) tree_reads.grow_to(f->position);
    return true;
}

bool platform::seek(handle file, uint32_t offset) {
    open_file* f = entry(file);
    if (f == nullptr) return false;
    f->position = offset;
    return true;
}

bool platform::length(handle file, uint32_t* bytes) {
    open_file* f = entry(file);
    if (f == nullptr) return false;
    uint64_t known;
    if (f->kind == posix_layer::file_kind::tree) {
        // Taken once when the file was opened and kept up to date with every
        // write through this handle: nothing else writes the tree meanwhile.
        known = tree_reads.length();
    } else {
        struct stat status;
        if (fstat(f->fd, &status) != 0) return false;
        known = uint64_t(status.st_size);
    }
    if (known > UINT32_MAX) return false;
    *bytes = uint32_t(known);
    return true;
}

bool platform::sync(handle file) {
    open_file* f = entry(file);
    if (f == nullptr || fsync(f->fd) != 0) return false;
    // A tree this run created needs its name on disk too before the list
    // may go.
    bool created_tree = f->kind == posix_layer::file_kind::tree && f->path[0] != 0;
    return !created_tree || posix_layer::sync_directory_of(f->path);
}

void platform::close(handle file) {
    open_file* f = entry(file);
    if (f == nullptr) return;
    int fd = f->fd;
    if (f->kind == posix_layer::file_kind::new_list) unlink(f->path);
    posix_layer::release(file);
    ::close(fd);
}
