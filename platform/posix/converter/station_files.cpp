// SPDX-License-Identifier: MIT
// The log of the tree's writes beside the tree in SYSTEM (KORVALD.HCJ) on a
// POSIX host, found without regard to letter case like the station's other
// files.  A symlink is never followed under that name: the log is written
// and replayed only as the station's own file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../common/file_calls.h"
#include "layer.h"
#include "station_paths.h"

namespace {

platform::handle track_plain(int fd) {
    return fd < 0 ? platform::no_handle : posix_layer::track(fd, open_files::file_role::plain);
}

}  // namespace

platform::handle platform::open_station_file(const char* name) {
    char path[station_path_max];
    if (!station_path(name, path)) return no_handle;
    return track_plain(open_regular_file(path, O_RDWR | O_NOFOLLOW));
}

platform::handle platform::create_station_file(const char* name) {
    char path[station_path_max];
    if (!station_path(name, path)) return no_handle;
    struct stat left;
    if (lstat(path, &left) == 0 && S_ISREG(left.st_mode)) unlink(path);
    return track_plain(open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
}
