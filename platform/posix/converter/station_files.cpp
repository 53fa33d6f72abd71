// The station's list and tree file on a POSIX host.  A new version of the
// list is written beside it under KORVALD.HBN and renamed over it only once
// it is on disk, so that the list on disk is always complete.
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "layer.h"
#include "station_paths.h"

namespace {

constexpr char list_name[] = "KORVALD.HBB";
constexpr char new_list_name[] = "KORVALD.HBN";
constexpr char tree_name[] = "KORVALD.HCB";

int open_station_file(const char* name, int flags, mode_t mode = 0) {
    char path[station_path_max];
    if (!station_path(name, path)) return -1;
    return open(path, flags | O_CLOEXEC, mode);
}

// Makes a rename in the directory of path durable.
bool sync_directory_of(const char* path) {
    char copy[station_path_max];
    strncpy(copy, path, sizeof copy - 1);
    copy[sizeof copy - 1] = 0;
    int dir = open(dirname(copy), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    bool synced = fsync(dir) == 0 || errno == EINVAL;
    close(dir);
    return synced;
}

}  // namespace

void platform::recover_list() {
    // A new list left behind by a stop was never put in place: the list
    // itself is complete, so the leftover is only removed.
    char path[station_path_max];
    if (station_path(new_list_name, path)) unlink(path);
}

platform::handle platform::open_list() {
    int fd = open_station_file(list_name, O_RDONLY);
    if (fd < 0) return no_handle;
    return posix_layer::adopt(fd, posix_layer::file_kind::plain);
}

bool platform::list_is_writable() {
    int fd = open_station_file(list_name, O_WRONLY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

platform::handle platform::create_new_list() {
    char list[station_path_max];
    char path[station_path_max];
    struct stat old_list;
    if (!station_path(list_name, list) || stat(list, &old_list) != 0) return no_handle;
    if (!station_path(new_list_name, path)) return no_handle;
    unlink(path);
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return no_handle;
    // The new list takes the old one's owner and mode.
    if (fchown(fd, old_list.st_uid, old_list.st_gid) != 0) {
        // Only the owner may be kept by an unprivileged user; fine.
    }
    fchmod(fd, old_list.st_mode & 07777);
    return posix_layer::adopt(fd, posix_layer::file_kind::new_list, path);
}

bool platform::replace_list(handle new_list) {
    char list[station_path_max];
    char path[station_path_max];
    strcpy(path, posix_layer::path_of(new_list));
    int fd = posix_layer::descriptor(new_list);
    bool written = fd >= 0 && fsync(fd) == 0;
    posix_layer::release(new_list);
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written || !station_path(list_name, list) || rename(path, list) != 0) {
        unlink(path);
        return false;
    }
    return sync_directory_of(list);
}

bool platform::delete_list() {
    char path[station_path_max];
    return station_path(list_name, path) && unlink(path) == 0;
}

platform::handle platform::open_tree() {
    int fd = open_station_file(tree_name, O_RDWR | O_CREAT, 0666);
    if (fd < 0) return no_handle;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return no_handle;
    }
    return posix_layer::adopt(fd, posix_layer::file_kind::tree);
}
