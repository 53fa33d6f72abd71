// SPDX-License-Identifier: MIT
// A small tmpfs for real full-disk tests (see small_disk.h).
#include "small_disk.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

small_disk::small_disk(const std::string& dir, const std::string& size) : where(dir) {
    if (where.empty()) {
        char name[] = "/tmp/veltrim-disk-XXXXXX";
        if (mkdtemp(name) == nullptr) {
            refusal = strerror(errno);
            return;
        }
        where = name;
        made_dir = true;
    }
    is_mounted = mount("tmpfs", where.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    if (!is_mounted) refusal = strerror(errno);
}

small_disk::~small_disk() {
    if (is_mounted) umount2(where.c_str(), MNT_DETACH);
    if (made_dir) rmdir(where.c_str());
}

bool small_disk::resize(const std::string& size) {
    return mount("tmpfs", where.c_str(), "tmpfs", MS_REMOUNT, ("size=" + size).c_str()) == 0;
}

void fill_disk(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string block(4096, 'F');
    while (write(fd, block.data(), block.size()) > 0) {}
    while (write(fd, block.data(), 1) > 0) {}
    close(fd);
}
