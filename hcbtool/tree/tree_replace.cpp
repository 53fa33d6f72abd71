// The replacement of a tree file by a rebuilt one, step by step.
#include "tree_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

replace_outcome failure(replace_status status, const char* step) {
    replace_outcome outcome;
    outcome.status = status;
    outcome.error = errno;
    outcome.step = step;
    return outcome;
}

std::string directory_of(const char* path) {
    std::string copy(path);
    return dirname(&copy[0]);
}

bool write_all(int fd, const std::vector<uint8_t>& bytes, replace_calls& calls) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = calls.write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// The beside-file, written and synced; closed whatever happens.
replace_outcome write_beside(const std::string& beside, const std::vector<uint8_t>& bytes,
                             mode_t mode, replace_calls& calls) {
    int fd = calls.open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        bool refused = errno == EACCES || errno == EROFS || errno == EPERM;
        return failure(refused ? replace_status::read_only : replace_status::failed,
                       "create a new file beside");
    }
    replace_outcome outcome;
    if (!write_all(fd, bytes, calls)) {
        outcome = failure(replace_status::failed, "write");
    } else if (calls.fchmod(fd, mode) != 0) {
        outcome = failure(replace_status::failed, "set the mode of");
    } else if (calls.fsync(fd) != 0) {
        outcome = failure(replace_status::failed, "sync");
    }
    int saved = errno;
    if (calls.close(fd) != 0 && outcome.status == replace_status::done) {
        outcome = failure(replace_status::failed, "close");
        saved = errno;
    }
    if (outcome.status != replace_status::done) calls.unlink(beside.c_str());
    errno = saved;
    return outcome;
}

}  // namespace

std::string beside_name(const char* path) { return std::string(path) + ".rebuild"; }

directory_lock::directory_lock(const char* path, replace_calls& used) : calls(used) {
    std::string dir = directory_of(path);
    fd = calls.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        result = failure(replace_status::no_directory, "open the directory of");
        return;
    }
    if (calls.flock(fd, LOCK_EX | LOCK_NB) != 0) {
        result = failure(errno == EWOULDBLOCK ? replace_status::in_use : replace_status::failed,
                         "lock the directory of");
    }
}

directory_lock::~directory_lock() {
    if (fd >= 0) calls.close(fd);
}

replace_outcome remove_leftover(const char* path, replace_calls& calls) {
    if (calls.unlink(beside_name(path).c_str()) != 0 && errno != ENOENT) {
        return failure(errno == EACCES || errno == EROFS || errno == EPERM
                           ? replace_status::read_only
                           : replace_status::failed,
                       "remove the leftover beside");
    }
    return replace_outcome();
}

replace_outcome replace_file(const char* path, int directory, const std::vector<uint8_t>& bytes,
                             mode_t mode, replace_calls& calls) {
    std::string beside = beside_name(path);
    replace_outcome outcome = write_beside(beside, bytes, mode, calls);
    if (outcome.status != replace_status::done) return outcome;
    if (calls.rename(beside.c_str(), path) != 0) {
        outcome = failure(replace_status::failed, "rename the new file over");
        calls.unlink(beside.c_str());
        return outcome;
    }
    if (calls.fsync(directory) != 0 && errno != EINVAL) {
        return failure(replace_status::not_synced, "sync the directory of");
    }
    return outcome;
}
