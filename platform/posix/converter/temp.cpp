// Buckets for veltrim on a POSIX host: unnamed files in the temporary
// directory, so that nothing can clash with one and each is gone whenever
// the process ends, even when it is killed.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "layer.h"

platform::handle platform::create_temp() {
    const char* dir = getenv("TMPDIR");
    if (dir == nullptr || dir[0] == 0) dir = "/tmp";
    int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, unlinked at once.
        char name[4096];
        snprintf(name, sizeof name, "%s/veltrim-XXXXXX", dir);
        fd = mkstemp(name);
        if (fd >= 0) unlink(name);
    }
    if (fd < 0) return no_handle;
    return posix_layer::track(fd, open_files::file_role::bucket);
}

// An unnamed bucket goes with its descriptor.
void file_layer::remove_bucket(const open_files::open_file&) {}
