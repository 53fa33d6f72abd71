// The binary file operations of veltrim's POSIX layer, and the raw close
// beneath the shared table of open files.  Each handle keeps its own file
// position, so reads and writes go through pread and pwrite; the tree file
// is read and written through tree_writes, which holds its head in memory
// (a descent reads many small records) and gathers its writes.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../common/file_calls.h"
#include "../common/host_features.h"
#include "layer.h"
#include "tree_disk.h"
#include "tree_writes.h"

using open_files::file_role;
using open_files::open_file;

namespace {

tree_disk tree_reads;
tree_writes tree_gathered;

}  // namespace

platform::handle posix_layer::track(int fd, file_role role) {
    if (role == file_role::tree && !tree_reads.attach(fd)) {
        ::close(fd);
        return platform::no_handle;
    }
    if (role == file_role::tree) tree_gathered.attach(fd, &tree_reads);
    return open_files::track(fd, role);
}

int posix_layer::descriptor(platform::handle file) {
    open_file* f = open_files::find(file);
    return f != nullptr ? int(f->native) : -1;
}

void posix_layer::abandon_tree_writes() { tree_gathered.abandon(); }

// What is still gathered is written first: a failure ends the run through
// here, and the tree then holds every insert before it.
void file_layer::close_file(const open_file& file) {
    if (file.role == file_role::tree) {
        tree_gathered.flush();
        tree_reads.detach();
    }
    ::close(int(file.native));
}

int32_t platform::read(handle file, void* buffer, uint32_t count) {
    open_file* f = open_files::find(file);
    if (f == nullptr) return -1;
    ssize_t got;
    if (f->role == file_role::tree) {
        got = tree_gathered.read(buffer, count, f->position);
    } else {
        do {
            got = pread(int(f->native), buffer, count, off_t(f->position));
        } while (got < 0 && errno == EINTR);
    }
    if (got < 0) return -1;
    f->position += uint64_t(got);
    return int32_t(got);
}

bool platform::write(handle file, const void* bytes, uint32_t count) {
    open_file* f = open_files::find(file);
    if (f == nullptr) return false;
    if (f->role == file_role::tree) {
        if (!tree_gathered.write(bytes, count, f->position)) return false;
        f->position += count;
        return true;
    }
    if (!write_all(int(f->native), bytes, count, int64_t(f->position))) return false;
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
    uint64_t known;
    if (f->role == file_role::tree) {
        // Taken once when the file was opened and kept up to date with every
        // write through this handle: nothing else writes the tree meanwhile.
        known = tree_gathered.length();
    } else {
        struct stat status;
        if (fstat(int(f->native), &status) != 0) return false;
        known = uint64_t(status.st_size);
    }
    if (known > UINT32_MAX) return false;
    *bytes = uint32_t(known);
    return true;
}

bool platform::sync(handle file) {
    open_file* f = open_files::find(file);
    if (f == nullptr) return false;
    if (f->role == file_role::tree && !tree_gathered.flush()) return false;
    if (sync_to_disk(int(f->native)) != 0) return false;
    // A tree this run created needs its name on disk too before the list
    // may go.
    const char* created = posix_layer::created_tree_path();
    bool created_tree = f->role == file_role::tree && created != nullptr;
    return !created_tree || posix_layer::sync_directory_of(created);
}
