// SPDX-License-Identifier: MIT
// The station's lock, its files by name and its list on a POSIX host.  A
// new version of the list is written beside it under KORVALD.HBN and
// renamed over it only once it is on disk, so that the list on disk is
// always complete.  The tree is opened in tree_file.cpp.
//
// Only regular files are taken for the list: a FIFO, a device or a
// directory under its name is refused, and opened without blocking so that
// the refusal cannot hang.
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../common/file_calls.h"
#include "../common/host_features.h"
#include "layer.h"
#include "station_names.h"
#include "station_paths.h"

namespace {

namespace names = station_names;

// Where this run's new list is, while it is open.
char new_list_path[station_path_max];

int open_in_station(const char* name, int flags) {
    char path[station_path_max];
    if (!station_path(name, path)) return -1;
    return open_regular_file(path, flags);
}

bool is_regular_file(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

// The new list takes the old one's owner and mode; false when the mode
// cannot be given.
bool take_owner_and_mode(int fd) {
    char list[station_path_max];
    struct stat old_list;
    if (!station_path(names::list, list) || stat(list, &old_list) != 0) return false;
    if (fchown(fd, old_list.st_uid, old_list.st_gid) != 0) {
        // Only the owner may be kept by an unprivileged user; fine.
    }
    return fchmod(fd, old_list.st_mode & 07777) == 0;
}

}  // namespace

// A file system that cannot sync a directory (EINVAL) has nothing to do.
bool posix_layer::sync_directory(const char* path) {
    int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    bool synced = sync_to_disk(dir) == 0 || errno == EINVAL;
    ::close(dir);
    return synced;
}

bool posix_layer::sync_directory_of(const char* path) {
    char copy[station_path_max];
    strncpy(copy, path, sizeof copy - 1);
    copy[sizeof copy - 1] = 0;
    return sync_directory(dirname(copy));
}

bool platform::lock_station() {
    char dir[station_path_max / 2];
    if (!system_directory(dir)) return true;
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    // Kept open, and so held, until the process ends.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    bool taken = errno == EWOULDBLOCK;
    ::close(fd);
    return !taken;
}

// A replacement here is one rename: the end of a run has nothing to settle.
void file_layer::settle_list() {}

// This layer replaces the list by one rename and never leaves KORVALD.HBO;
// a station copied from DOS in the middle of a replacement may hold one,
// and the core's recovery (list_recovery.h) works through these calls.
bool platform::find_station_file(const char* name) {
    char path[station_path_max];
    return station_path(name, path) && is_regular_file(path);
}

bool platform::rename_file(const char* from, const char* to) {
    char from_path[station_path_max];
    char to_path[station_path_max];
    if (!station_path(from, from_path) || !is_regular_file(from_path)) return false;
    if (!station_path(to, to_path) || access(to_path, F_OK) == 0) return false;
    return rename(from_path, to_path) == 0;
}

bool platform::delete_file(const char* name) {
    char path[station_path_max];
    return station_path(name, path) && is_regular_file(path) && unlink(path) == 0;
}

bool platform::flush_directory() {
    char path[station_path_max];
    return station_path(names::list, path) && posix_layer::sync_directory_of(path);
}

platform::handle platform::open_list() {
    int fd = open_in_station(names::list, O_RDONLY);
    if (fd < 0) return no_handle;
    return posix_layer::track(fd, open_files::file_role::plain);
}

bool platform::list_is_writable() {
    int fd = open_in_station(names::list, O_WRONLY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

platform::handle platform::create_new_list() {
    char list[station_path_max];
    if (!station_path(names::list, list) || !is_regular_file(list)) return no_handle;
    if (!station_path(names::new_list, new_list_path)) return no_handle;
    unlink(new_list_path);
    int fd = open(new_list_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return no_handle;
    return posix_layer::track(fd, open_files::file_role::new_list);
}

// An unfinished new list; safe inside a signal handler.
void file_layer::remove_new_list(const open_files::open_file&) { unlink(new_list_path); }

bool platform::replace_list(handle new_list) {
    char list[station_path_max];
    int fd = posix_layer::descriptor(new_list);
    if (fd < 0) return false;
    bool written = take_owner_and_mode(fd) && sync_to_disk(fd) == 0;
    open_files::forget(new_list);
    if (::close(fd) != 0) written = false;
    if (!written || !station_path(names::list, list) || rename(new_list_path, list) != 0) {
        unlink(new_list_path);
        return false;
    }
    return posix_layer::sync_directory_of(list);
}

bool platform::delete_list() {
    char path[station_path_max];
    return station_path(names::list, path) && unlink(path) == 0;
}
