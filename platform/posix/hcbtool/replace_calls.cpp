// SPDX-License-Identifier: MIT
// The replacement's calls on a POSIX host: the system calls themselves, the
// locks veltrim takes (flock on the file's directory and on the file), and
// the directory's fsync that makes a rename durable.
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "replace_host.h"
#include "tree_lock.h"

int replace_calls::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
int replace_calls::flock(int fd, int operation) { return ::flock(fd, operation); }
ssize_t replace_calls::write(int fd, const void* bytes, size_t count) {
    return ::write(fd, bytes, count);
}
ssize_t replace_calls::read(int fd, void* bytes, size_t count) { return ::read(fd, bytes, count); }
int replace_calls::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int replace_calls::fchown(int fd, unsigned owner, unsigned group) {
    return ::fchown(fd, uid_t(owner), gid_t(group));
}
int replace_calls::fsync(int fd) { return ::fsync(fd); }
int replace_calls::close(int fd) { return ::close(fd); }
int replace_calls::rename(const char* from, const char* to) { return ::rename(from, to); }
int replace_calls::unlink(const char* path) { return ::unlink(path); }
long long replace_calls::write_tree(native_file file, uint64_t offset, const void* bytes,
                                    size_t count) {
    return ::pwrite(file, bytes, count, off_t(offset));
}
int replace_calls::truncate_tree(native_file file, uint64_t length) {
    return ::ftruncate(file, off_t(length));
}
int replace_calls::sync_tree(native_file file) { return ::fsync(file); }

const int beside_file_flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
const int read_file_flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;

bool write_refused(int error) { return error == EACCES || error == EROFS || error == EPERM; }

bool may_write(const char* path) { return access(path, W_OK) == 0; }

int sync_directory(native_file directory, replace_calls& calls) {
    // A file system that cannot sync a directory (EINVAL) has nothing to do.
    return calls.fsync(directory) != 0 && errno != EINVAL ? -1 : 0;
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether a mount stands on the file itself (a bind mount of the file).
bool mount_on(const std::string& path, const struct stat& file) {
#ifdef STATX_ATTR_MOUNT_ROOT
    struct statx facts;
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &facts) == 0 &&
        (facts.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return (facts.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
#endif
    // Without that attribute: a file on another device than its directory.
    std::string copy(path);
    struct stat directory;
    return stat(dirname(&copy[0]), &directory) == 0 && directory.st_dev != file.st_dev;
}

bool in_my_groups(gid_t group) {
    if (group == getegid()) return true;
    int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(size_t(count), 0);
    count = getgroups(count, groups.data());
    for (int i = 0; i < count; ++i) {
        if (groups[size_t(i)] == group) return true;
    }
    return false;
}

in_place_reason split_by_rename(const std::string& path, const struct stat& file) {
    if (file.st_nlink > 1) return in_place_reason::other_names;
    if (mount_on(path, file)) return in_place_reason::mount;
    if (file.st_uid != geteuid()) return in_place_reason::other_owner;
    if (geteuid() != 0 && !in_my_groups(file.st_gid)) return in_place_reason::other_group;
    return in_place_reason::none;
}

}  // namespace

tree_lock::tree_lock(const char* path, lock_mode mode, replace_calls& used) : calls(used) {
    take(path, mode);
}

// A rebuild takes the directory first, as veltrim takes SYSTEM before its
// tree; neither lock waits.  The file is opened, locked, and then found
// to be still the one its name holds: a file renamed over the name in
// between is opened and locked in its turn.
void tree_lock::take(const char* path, lock_mode mode) {
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) {
        result = replace_failure(replace_status::failed, "find");
        return;
    }
    real = resolved;
    free(resolved);
    bool exclusive = mode == lock_mode::exclusive;
    int how = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (exclusive) {
        std::string copy(real);
        std::string dir = dirname(&copy[0]);
        directory_file = calls.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (directory_file < 0) {
            result = replace_failure(replace_status::no_directory, "open the directory of");
            return;
        }
        // A file system without locks is used unlocked, as veltrim uses it.
        if (calls.flock(directory_file, how) != 0 && errno == EWOULDBLOCK) {
            result = replace_failure(replace_status::in_use, "lock the directory of");
            return;
        }
    }
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (held_file >= 0) calls.close(held_file);
        int flags = O_NONBLOCK | O_CLOEXEC;
        write_open = exclusive;
        held_file = calls.open(real.c_str(), flags | (exclusive ? O_RDWR : O_RDONLY), 0);
        if (held_file < 0 && exclusive && write_refused(errno)) {
            write_open = false;
            held_file = calls.open(real.c_str(), flags | O_RDONLY, 0);
        }
        if (held_file < 0) {
            result = replace_failure(replace_status::failed, "open");
            return;
        }
        struct stat held;
        if (fstat(held_file, &held) != 0) {
            result = replace_failure(replace_status::failed, "look at");
            return;
        }
        if (!S_ISREG(held.st_mode)) {
            errno = S_ISDIR(held.st_mode) ? EISDIR : EINVAL;
            result = replace_failure(replace_status::not_regular, "open");
            return;
        }
        if (calls.flock(held_file, how) != 0 && errno == EWOULDBLOCK) {
            result = replace_failure(replace_status::in_use, "lock");
            return;
        }
        struct stat named;
        if (stat(real.c_str(), &named) != 0 || !same_file(held, named)) continue;
        int status_flags = fcntl(held_file, F_GETFL);
        if (status_flags >= 0) fcntl(held_file, F_SETFL, status_flags & ~O_NONBLOCK);
        link_count = (unsigned long)held.st_nlink;
        file_mode = held.st_mode & 07777;
        file_owner = unsigned(held.st_uid);
        file_group = unsigned(held.st_gid);
        split = split_by_rename(real, held);
        result = replace_outcome();
        return;
    }
    errno = EBUSY;
    result = replace_failure(replace_status::in_use, "lock");
}

native_file tree_lock::writer() { return write_open ? held_file : no_native_file; }

void tree_lock::release() {
    if (held_file != no_native_file) calls.flock(held_file, LOCK_UN);
    if (directory_file != no_native_file) calls.close(directory_file);
    directory_file = no_native_file;
}

// A file held open can be renamed over here.
void tree_lock::before_rename() {}

tree_lock::~tree_lock() {
    if (held_file != no_native_file) calls.close(held_file);
    if (directory_file != no_native_file) calls.close(directory_file);
}
