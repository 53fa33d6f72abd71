// The replacement of a tree file by a rebuilt one on Windows: the new tree
// is written beside the file, flushed, and moved over it in one step with
// MoveFileEx (replace, write through), which also makes the new name
// durable, so there is no directory to sync.  The lock is veltrim's: the
// file's directory held open without sharing for the whole replacement.
#include "tree_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <libgen.h>
#include <windows.h>

namespace {

// The directory held by the one directory_lock a run takes.
HANDLE held_directory = INVALID_HANDLE_VALUE;

void set_errno_from_last_error() {
    switch (GetLastError()) {
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            errno = EACCES;
            break;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            errno = ENOENT;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            errno = ENOSPC;
            break;
        default:
            errno = EIO;
    }
}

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
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// The beside-file, written and flushed; closed whatever happens.
replace_outcome write_beside(const std::string& beside, const std::vector<uint8_t>& bytes,
                             replace_calls& calls) {
    int fd = calls.open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY | O_NOINHERIT, 0600);
    if (fd < 0) {
        return failure(errno == EACCES ? replace_status::read_only : replace_status::failed,
                       "create a new file beside");
    }
    replace_outcome outcome;
    if (!write_all(fd, bytes, calls)) {
        outcome = failure(replace_status::failed, "write");
    } else if (calls.fsync(fd) != 0) {
        outcome = failure(replace_status::failed, "flush");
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

int replace_calls::open(const char* path, int flags, mode_t mode) {
    return ::_open(path, flags, mode);
}
// Windows locks by holding the directory open without sharing instead.
int replace_calls::flock(int, int) { return 0; }
ssize_t replace_calls::write(int fd, const void* bytes, size_t count) {
    return ::_write(fd, bytes, unsigned(count));
}
// A new file is writable, as the file it replaces was found to be.
int replace_calls::fchmod(int, mode_t) { return 0; }
int replace_calls::fsync(int fd) { return ::_commit(fd); }
int replace_calls::close(int fd) { return ::_close(fd); }
int replace_calls::rename(const char* from, const char* to) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    set_errno_from_last_error();
    return -1;
}
int replace_calls::unlink(const char* path) { return ::_unlink(path); }

std::string beside_name(const char* path) { return std::string(path) + ".rebuild"; }

directory_lock::directory_lock(const char* path, replace_calls& used) : calls(used) {
    std::string dir = directory_of(path);
    held_directory = CreateFileA(dir.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (held_directory != INVALID_HANDLE_VALUE) return;
    bool taken = GetLastError() == ERROR_SHARING_VIOLATION;
    set_errno_from_last_error();
    result = failure(taken ? replace_status::in_use : replace_status::no_directory,
                     taken ? "lock the directory of" : "open the directory of");
}

directory_lock::~directory_lock() {
    if (held_directory != INVALID_HANDLE_VALUE) CloseHandle(held_directory);
    held_directory = INVALID_HANDLE_VALUE;
}

replace_outcome remove_leftover(const char* path, replace_calls& calls) {
    if (calls.unlink(beside_name(path).c_str()) != 0 && errno != ENOENT) {
        return failure(errno == EACCES ? replace_status::read_only : replace_status::failed,
                       "remove the leftover beside");
    }
    return replace_outcome();
}

replace_outcome replace_file(const char* path, int, const std::vector<uint8_t>& bytes, mode_t,
                             replace_calls& calls) {
    std::string beside = beside_name(path);
    replace_outcome outcome = write_beside(beside, bytes, calls);
    if (outcome.status != replace_status::done) return outcome;
    if (calls.rename(beside.c_str(), path) != 0) {
        outcome = failure(replace_status::failed, "move the new file over");
        calls.unlink(beside.c_str());
    }
    return outcome;
}
