// SPDX-License-Identifier: MIT
// The replacement's calls on a POSIX host: the system calls themselves, the
// locks veltrim takes (flock on the file's directory and on the file), and
// the directory's fsync that makes the rename durable.
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "replace_host.h"

int replace_calls::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
int replace_calls::flock(int fd, int operation) { return ::flock(fd, operation); }
ssize_t replace_calls::write(int fd, const void* bytes, size_t count) {
    return ::write(fd, bytes, count);
}
int replace_calls::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int replace_calls::fsync(int fd) { return ::fsync(fd); }
int replace_calls::close(int fd) { return ::close(fd); }
int replace_calls::rename(const char* from, const char* to) { return ::rename(from, to); }
int replace_calls::unlink(const char* path) { return ::unlink(path); }

const int beside_file_flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;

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

}  // namespace

tree_lock::tree_lock(const char* path, lock_mode mode, replace_calls& used) : calls(used) {
    take(path, mode);
}

// The directory first, as veltrim takes SYSTEM before its tree; neither
// waits.  Once the directory is held no rebuild can rename the file, so the
// file locked is the one its name holds, which is checked all the same.
void tree_lock::take(const char* path, lock_mode mode) {
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) {
        result = replace_failure(replace_status::failed, "find");
        return;
    }
    real = resolved;
    free(resolved);
    std::string copy(real);
    std::string dir = dirname(&copy[0]);
    int how = (mode == lock_mode::shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    directory_file = calls.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (directory_file < 0) {
        result = replace_failure(replace_status::no_directory, "open the directory of");
        return;
    }
    if (calls.flock(directory_file, how) != 0) {
        result =
            replace_failure(errno == EWOULDBLOCK ? replace_status::in_use : replace_status::failed,
                            "lock the directory of");
        return;
    }
    held_file = calls.open(real.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (held_file < 0) {
        result = replace_failure(replace_status::failed, "open");
        return;
    }
    if (calls.flock(held_file, how) != 0) {
        result = replace_failure(
            errno == EWOULDBLOCK ? replace_status::in_use : replace_status::failed, "lock");
        return;
    }
    struct stat held, named;
    if (fstat(held_file, &held) != 0 || stat(real.c_str(), &named) != 0) {
        result = replace_failure(replace_status::failed, "look at");
        return;
    }
    if (!same_file(held, named)) {
        errno = EBUSY;
        result = replace_failure(replace_status::in_use, "lock");
        return;
    }
    link_count = (unsigned long)held.st_nlink;
    file_mode = held.st_mode & 07777;
    if (!S_ISREG(held.st_mode)) {
        errno = S_ISDIR(held.st_mode) ? EISDIR : EINVAL;
        result = replace_failure(replace_status::not_regular, "open");
    }
}

// A file held open can be renamed over here.
void tree_lock::before_rename() {}

tree_lock::~tree_lock() {
    if (held_file != no_native_file) calls.close(held_file);
    if (directory_file != no_native_file) calls.close(directory_file);
}
