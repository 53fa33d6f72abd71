// SPDX-License-Identifier: MIT
// The replacement's calls on Windows: the beside-file is flushed and moved
// over the tree with MoveFileEx (replace, write through), which makes the
// new name durable, so there is no directory to sync.  The locks are
// veltrim's: the station lock of the file's directory (station_lock.h), for
// a rebuild only, and the tree file's lock range (tree_lock_range.h),
// exclusive for a rebuild, shared for the reading commands, so that
// readers never turn one another away.  Every path goes to the wide calls.
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "layer.h"
#include "replace_host.h"
#include "station_lock.h"
#include "tree_lock.h"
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

static_assert(sizeof(HANDLE) == sizeof(native_file), "a HANDLE is held as a native_file");

// The directory part of a path, byte by byte (UTF-8 is never split at a
// separator): "." when there is none.
std::string directory_of(const std::string& path) {
    size_t cut = path.find_last_of("\\/:");
    if (cut == std::string::npos) return ".";
    if (path[cut] == ':' || cut == 0 || path[cut - 1] == ':') return path.substr(0, cut + 1);
    return path.substr(0, cut);
}

const DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Whether two handles are open on the same file.
bool same_file(HANDLE a, const std::string& path) {
    HANDLE b = CreateFileW(wide_path(path.c_str()).c_str(), FILE_READ_ATTRIBUTES, share_all,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (b == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION one, other;
    bool same = GetFileInformationByHandle(a, &one) && GetFileInformationByHandle(b, &other) &&
                one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
                one.nFileIndexHigh == other.nFileIndexHigh &&
                one.nFileIndexLow == other.nFileIndexLow;
    CloseHandle(b);
    return same;
}

}  // namespace

int replace_calls::open(const char* path, int flags, mode_t mode) {
    hcbtool_layer::test_hook_at_call();
    return ::_wopen(wide_path(path).c_str(), flags, mode);
}
// Windows locks through the station lock and a lock range instead.
int replace_calls::flock(int, int) {
    hcbtool_layer::test_hook_at_call();
    return 0;
}
ssize_t replace_calls::write(int fd, const void* bytes, size_t count) {
    hcbtool_layer::test_hook_at_call();
    return ::_write(fd, bytes, unsigned(count));
}
ssize_t replace_calls::read(int fd, void* bytes, size_t count) {
    hcbtool_layer::test_hook_at_call();
    return ::_read(fd, bytes, unsigned(count));
}
// A new file is writable, as the file it replaces was found to be, and
// belongs to whoever made it.
int replace_calls::fchmod(int, mode_t) {
    hcbtool_layer::test_hook_at_call();
    return 0;
}
int replace_calls::fchown(int, unsigned, unsigned) {
    hcbtool_layer::test_hook_at_call();
    return 0;
}
int replace_calls::fsync(int fd) {
    hcbtool_layer::test_hook_at_call();
    return ::_commit(fd);
}
int replace_calls::close(int fd) {
    hcbtool_layer::test_hook_at_call();
    return ::_close(fd);
}
int replace_calls::rename(const char* from, const char* to) {
    hcbtool_layer::test_hook_at_call();
    if (MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return 0;
    }
    set_errno_from_last_error();
    return -1;
}
int replace_calls::unlink(const char* path) {
    hcbtool_layer::test_hook_at_call();
    return ::_wunlink(wide_path(path).c_str());
}
long long replace_calls::write_tree(native_file file, uint64_t offset, const void* bytes,
                                    size_t count) {
    hcbtool_layer::test_hook_at_call();
    OVERLAPPED at = {};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD done = 0;
    DWORD asked = count > 0x40000000u ? 0x40000000u : DWORD(count);
    if (!WriteFile(file, bytes, asked, &done, &at)) {
        set_errno_from_last_error();
        return -1;
    }
    return (long long)done;
}
int replace_calls::truncate_tree(native_file file, uint64_t length) {
    hcbtool_layer::test_hook_at_call();
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = LONGLONG(length);
    if (SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end)) return 0;
    set_errno_from_last_error();
    return -1;
}
int replace_calls::sync_tree(native_file file) {
    hcbtool_layer::test_hook_at_call();
    if (FlushFileBuffers(file)) return 0;
    set_errno_from_last_error();
    return -1;
}

const int beside_file_flags = O_WRONLY | O_CREAT | O_EXCL | O_BINARY | O_NOINHERIT;
const int read_file_flags = O_RDONLY | O_BINARY | O_NOINHERIT;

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

// MOVEFILE_WRITE_THROUGH has made a move durable; a removal needs nothing.
int sync_directory(native_file, replace_calls&) { return 0; }

tree_lock::tree_lock(const char* path, lock_mode mode, replace_calls& used) : calls(used) {
    take(path, mode);
}

// A rebuild takes the station lock of the file's directory first, as
// veltrim takes SYSTEM's before its tree, then the tree's lock range;
// a reader the range alone, shared.  The file is then found to be still
// the one its name holds.  The path is taken as it is.
void tree_lock::take(const char* path, lock_mode mode) {
    real = path;
    bool exclusive = mode == lock_mode::exclusive;
    if (exclusive) {
        std::string dir = directory_of(path);
        HANDLE station = nullptr;
        station_lock_result got = take_station_lock(wide_path(dir.c_str()).c_str(), &station);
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
        directory_file = station;
    }
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (held_file != no_native_file) CloseHandle(held_file);
        held_file = CreateFileW(wide_path(path).c_str(), GENERIC_READ, share_all, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held_file == INVALID_HANDLE_VALUE) {
            held_file = no_native_file;
            set_errno_from_last_error();
            result = replace_failure(replace_status::failed, "open");
            return;
        }
        BY_HANDLE_FILE_INFORMATION facts;
        if (GetFileType(held_file) != FILE_TYPE_DISK ||
            !GetFileInformationByHandle(held_file, &facts) ||
            (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            errno = EINVAL;
            result = replace_failure(replace_status::not_regular, "open");
            return;
        }
        if (!lock_tree_range(held_file, exclusive)) {
            bool taken = GetLastError() == ERROR_LOCK_VIOLATION;
            set_errno_from_last_error();
            result =
                replace_failure(taken ? replace_status::in_use : replace_status::failed, "lock");
            return;
        }
        if (!same_file(held_file, real)) continue;
        link_count = facts.nNumberOfLinks;
        file_mode = (facts.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
        split = link_count > 1 ? in_place_reason::other_names : in_place_reason::none;
        write_open = exclusive;
        result = replace_outcome();
        return;
    }
    errno = EBUSY;
    result = replace_failure(replace_status::in_use, "lock");
}

// A second handle for the writes: the lock's own stays read-only, so that a
// veltrim run reaching the tree meanwhile meets the lock, not a sharing
// violation.
native_file tree_lock::writer() {
    if (!write_open) return no_native_file;
    if (write_file == no_native_file) {
        HANDLE file = ReOpenFile(held_file, GENERIC_READ | GENERIC_WRITE, share_all, 0);
        if (file == INVALID_HANDLE_VALUE) {
            set_errno_from_last_error();
            write_open = false;
            return no_native_file;
        }
        write_file = file;
    }
    return write_file;
}

void tree_lock::release() {
    if (held_file != no_native_file) {
        OVERLAPPED at = tree_lock_range();
        UnlockFileEx(held_file, 0, 1, 0, &at);
    }
    if (directory_file != no_native_file) release_station_lock(directory_file);
    directory_file = no_native_file;
}

// MoveFileEx refuses to replace a file held open, even one shared for
// deletion; closing the handles gives up its lock range.
void tree_lock::before_rename() {
    if (write_file != no_native_file) CloseHandle(write_file);
    if (held_file != no_native_file) CloseHandle(held_file);
    write_file = no_native_file;
    held_file = no_native_file;
}

tree_lock::~tree_lock() {
    if (write_file != no_native_file) CloseHandle(write_file);
    if (held_file != no_native_file) CloseHandle(held_file);
    if (directory_file != no_native_file) release_station_lock(directory_file);
}
