// The replacement's calls on Windows: the beside-file is flushed and moved
// over the tree with MoveFileEx (replace, write through), which makes the
// new name durable, so there is no directory to sync.  The lock is
// veltrim's station lock (station_lock.h) of the file's directory.
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <libgen.h>
#include <windows.h>

#include "replace_host.h"
#include "station_lock.h"

namespace {

// The station lock held by the one directory_lock a run takes.
HANDLE held_lock = nullptr;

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

}  // namespace

int replace_calls::open(const char* path, int flags, mode_t mode) {
    return ::_open(path, flags, mode);
}
// Windows locks through the station lock instead.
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

const int beside_file_flags = O_WRONLY | O_CREAT | O_EXCL | O_BINARY | O_NOINHERIT;

bool write_refused(int error) { return error == EACCES; }

// MOVEFILE_WRITE_THROUGH has made the move durable.
int sync_directory(int, replace_calls&) { return 0; }

directory_lock::directory_lock(const char* path, replace_calls& used) : calls(used) {
    std::string copy(path);
    std::string dir = dirname(&copy[0]);
    wchar_t wide[MAX_PATH + 1];
    int length = MultiByteToWideChar(CP_ACP, 0, dir.c_str(), -1, wide, MAX_PATH + 1);
    station_lock_result got =
        length > 0 ? take_station_lock(wide, &held_lock) : station_lock_result::unavailable;
    if (got == station_lock_result::held) return;
    if (got == station_lock_result::in_use) {
        errno = EWOULDBLOCK;
        result = replace_failure(replace_status::in_use, "lock the directory of");
    } else {
        set_errno_from_last_error();
        result = replace_failure(replace_status::no_directory, "open the directory of");
    }
}

directory_lock::~directory_lock() {
    release_station_lock(held_lock);
    held_lock = nullptr;
}
