// SPDX-License-Identifier: MIT
// Buckets for veltrim on a POSIX host: unnamed files in the temporary
// directory, so that nothing can clash with one and each is gone whenever
// the process ends, even when it is killed.  Where the host or its file
// system has no unnamed files, a named one is unlinked right after it is
// made (only a kill between the two can leave it behind).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "../common/host_features.h"
#include "layer.h"

namespace {

int named_and_unlinked(const char* dir) {
    char name[4096];
    snprintf(name, sizeof name, "%s/veltrim-XXXXXX", dir);
    int fd = mkstemp(name);
    if (fd < 0) return -1;
    unlink(name);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

}  // namespace

platform::handle platform::create_temp() {
    const char* dir = getenv("TMPDIR");
    if (dir == nullptr || dir[0] == 0) dir = "/tmp";
#ifdef KORVALD_HAVE_O_TMPFILE
    int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        fd = named_and_unlinked(dir);
    }
#else
    int fd = named_and_unlinked(dir);
#endif
    if (fd < 0) return no_handle;
    return posix_layer::track(fd, open_files::file_role::bucket);
}

// An unnamed bucket goes with its descriptor.
void file_layer::remove_bucket(const open_files::open_file&) {}
