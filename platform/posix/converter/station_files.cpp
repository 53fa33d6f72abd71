// The files beside the tree in SYSTEM on a POSIX host (KORVALD.HCJ, the log
// of the tree's writes), found without regard to letter case like the
// station's files.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "layer.h"
#include "station_paths.h"

namespace {

bool is_regular(const char* path) {
    struct stat status;
    return lstat(path, &status) == 0 && S_ISREG(status.st_mode);
}

// A regular file of SYSTEM opened, or -1; with create, a new one in place
// of any left of that name.
int open_in_system(const char* name, bool create) {
    char path[station_path_max];
    if (!station_path(name, path)) return -1;
    if (!create) {
        int fd = open(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat status;
        int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
        if (fd >= 0 && (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
                        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
            close(fd);
            return -1;
        }
        return fd;
    }
    if (is_regular(path)) unlink(path);
    return open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

}  // namespace

bool platform::find_station_file(const char* name) {
    char path[station_path_max];
    struct stat status;
    return station_path(name, path) && lstat(path, &status) == 0;
}

platform::handle platform::open_station_file(const char* name) {
    int fd = open_in_system(name, false);
    return fd < 0 ? no_handle : posix_layer::track(fd, open_files::file_role::plain);
}

platform::handle platform::create_station_file(const char* name) {
    int fd = open_in_system(name, true);
    return fd < 0 ? no_handle : posix_layer::track(fd, open_files::file_role::plain);
}

bool platform::rename_file(const char* from, const char* to) {
    char from_path[station_path_max];
    char to_path[station_path_max];
    return station_path(from, from_path) && station_path(to, to_path) &&
           rename(from_path, to_path) == 0;
}

bool platform::delete_file(const char* name) {
    char path[station_path_max];
    return station_path(name, path) && is_regular(path) && unlink(path) == 0;
}

bool platform::flush_directory() {
    char dir[station_path_max / 2];
    char inside[station_path_max];
    return system_directory(dir) && snprintf(inside, sizeof inside, "%s/.", dir) > 0 &&
           posix_layer::sync_directory_of(inside);
}
