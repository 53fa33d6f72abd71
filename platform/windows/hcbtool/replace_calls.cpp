// SPDX-License-Identifier: MIT
// The replacement's calls on Windows: the beside-file is flushed and moved
// over the tree with MoveFileEx (replace, write through), which makes the
// new name durable, so there is no directory to sync.  The locks are
// veltrim's: the station lock of the file's directory (station_lock.h),
// and the tree file's lock range (tree_lock_range.h).  Every path goes to
// the wide calls.
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "replace_host.h"
#include "station_lock.h"
#include "tree_lock_range.h"
#include "wide_path.h"

namespace {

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
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            errno = EBUSY;
            break;
        default:
            errno = EIO;
    }
}

// How long a reading command waits for another's hold of the station lock.
constexpr DWORD reader_wait_ms = 2000;

static_assert(sizeof(HANDLE) == sizeof(native_file), "a HANDLE is held as a native_file");

// The directory part of a path, byte by byte (UTF-8 is never split at a
// separator): "." when there is none.
std::string directory_of(const std::string& path) {
    size_t cut = path.find_last_of("\\/:");
    if (cut == std::string::npos) return ".";
    if (path[cut] == ':' || cut == 0 || path[cut - 1] == ':') return path.substr(0, cut + 1);
    return path.substr(0, cut);
}

}  // namespace

int replace_calls::open(const char* path, int flags, mode_t mode) {
    return ::_wopen(wide_path(path).c_str(), flags, mode);
}
// Windows locks through the station lock and a lock range instead.
int replace_calls::flock(int, int) { return 0; }
ssize_t replace_calls::write(int fd, const void* bytes, size_t count) {
    return ::_write(fd, bytes, unsigned(count));
}
// A new file is writable, as the file it replaces was found to be.
int replace_calls::fchmod(int, mode_t) { return 0; }
int replace_calls::fsync(int fd) { return ::_commit(fd); }
int replace_calls::close(int fd) { return ::_close(fd); }
int replace_calls::rename(const char* from, const char* to) {
    if (MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return 0;
    }
    set_errno_from_last_error();
    return -1;
}
int replace_calls::unlink(const char* path) { return ::_wunlink(wide_path(path).c_str()); }

const int beside_file_flags = O_WRONLY | O_CREAT | O_EXCL | O_BINARY | O_NOINHERIT;

bool write_refused(int error) { return error == EACCES; }

bool may_write(const char* path) {
    DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        set_errno_from_last_error();
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return true;
    errno = EACCES;
    return false;
}

// MOVEFILE_WRITE_THROUGH has made the move durable.
int sync_directory(native_file, replace_calls&) { return 0; }

tree_lock::tree_lock(const char* path, lock_mode mode, replace_calls& used) : calls(used) {
    take(path, mode);
}

// The station lock of the file's directory first, as veltrim takes
// SYSTEM's before its tree, then the tree's lock range.  The station lock
// has no shared form: a reading command holds it for its read, and waits a
// moment for another's.  The path is taken as it is.
void tree_lock::take(const char* path, lock_mode mode) {
    real = path;
    bool exclusive = mode == lock_mode::exclusive;
    std::string dir = directory_of(path);
    HANDLE held = nullptr;
    station_lock_result got =
        take_station_lock(wide_path(dir.c_str()).c_str(), &held, exclusive ? 0 : reader_wait_ms);
    if (got != station_lock_result::held) {
        bool taken = got == station_lock_result::in_use;
        if (taken) {
            errno = EBUSY;
        } else {
            set_errno_from_last_error();
        }
        result = replace_failure(taken ? replace_status::in_use : replace_status::no_directory,
                                 taken ? "lock the directory of" : "open the directory of");
        return;
    }
    directory_file = held;
    HANDLE file = CreateFileW(wide_path(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        set_errno_from_last_error();
        result = replace_failure(replace_status::failed, "open");
        return;
    }
    held_file = file;
    BY_HANDLE_FILE_INFORMATION facts;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &facts)) {
        errno = EINVAL;
        result = replace_failure(replace_status::not_regular, "open");
        return;
    }
    link_count = facts.nNumberOfLinks;
    file_mode = 0666;
    if (!lock_tree_range(file, exclusive)) {
        bool taken = GetLastError() == ERROR_LOCK_VIOLATION;
        set_errno_from_last_error();
        result = replace_failure(taken ? replace_status::in_use : replace_status::failed, "lock");
    }
}

// MoveFileEx refuses to replace a file held open, even one shared for
// deletion; closing the handle gives up its lock range.
void tree_lock::before_rename() {
    if (held_file != no_native_file) CloseHandle(held_file);
    held_file = no_native_file;
}

tree_lock::~tree_lock() {
    if (held_file != no_native_file) CloseHandle(held_file);
    if (directory_file != no_native_file) release_station_lock(directory_file);
}
