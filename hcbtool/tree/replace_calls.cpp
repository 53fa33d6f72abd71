// The replacement's calls on a POSIX host: the system calls themselves, the
// lock veltrim takes (flock on the file's directory), and the directory's
// fsync that makes the rename durable.
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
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

int sync_directory(int directory, replace_calls& calls) {
    // A file system that cannot sync a directory (EINVAL) has nothing to do.
    return calls.fsync(directory) != 0 && errno != EINVAL ? -1 : 0;
}

directory_lock::directory_lock(const char* path, replace_calls& used) : calls(used) {
    std::string copy(path);
    std::string dir = dirname(&copy[0]);
    fd = calls.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        result = replace_failure(replace_status::no_directory, "open the directory of");
        return;
    }
    if (calls.flock(fd, LOCK_EX | LOCK_NB) != 0) {
        result =
            replace_failure(errno == EWOULDBLOCK ? replace_status::in_use : replace_status::failed,
                            "lock the directory of");
    }
}

directory_lock::~directory_lock() {
    if (fd >= 0) calls.close(fd);
}
