// SPDX-License-Identifier: MIT
// The station's tree file on a POSIX host: opened (created only by
// open_tree), locked, and placed, so that its journal is looked for where
// the tree really is (journal_file.cpp).
//
// The lock is hcbtool's too (../common/file_lock.h): an flock on the tree
// file itself, whatever symlink leads to it, exclusive for a run.  A run
// waits up to five seconds for a holder (a reading hcbtool, a rebuild) to
// let go, then reports the tree in use; it holds nothing another run needs
// meanwhile but its own station.  A rebuild that renamed a new file over
// the name between the open and the lock leaves the descriptor on a file
// the name no longer holds: the tree is opened again.  A file system
// without locks is written unlocked.
//
// Only a regular file is taken, opened without blocking, so that a FIFO or
// a device under the name is refused without hanging.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../common/file_calls.h"
#include "../common/file_lock.h"
#include "layer.h"
#include "station_names.h"
#include "station_paths.h"

namespace {

namespace names = station_names;

// Whether the journal's places are known: none without SYSTEM; unknown
// where they cannot be told (a path too long), and then no journal can be
// trusted to be absent.
enum class placing : uint8_t { none, known, unknown };

// The tree as this run has it: where the station names it, and where its
// journal lies.
struct tree_place {
    char path[station_path_max];
    placing placed;
    journal_places journal;
};

tree_place tree;

enum class tree_lock { held, in_use, renamed };

// Locks the open tree and checks that the name still holds it; real
// receives the file's resolved path, or "" where it is longer than a path
// may be.  held is what the descriptor was found to be when it was opened.
tree_lock lock_tree_file(int fd, const struct stat& held, long long deadline_ms, char* real) {
    if (lock_file_until(fd, true, deadline_ms) == file_lock::in_use) return tree_lock::in_use;
    bool resolved = realpath(tree.path, real) != nullptr;
    if (!resolved) {
        if (errno != ENAMETOOLONG) return tree_lock::renamed;
        real[0] = 0;  // the journal's places cannot be told then
    }
    struct stat named;
    if (stat(resolved ? real : tree.path, &named) != 0) return tree_lock::renamed;
    bool same = held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    return same ? tree_lock::held : tree_lock::renamed;
}

// The tree's descriptor, or -1 with errno set (ENOENT: no tree file).
int open_tree_file(bool may_create, struct stat* facts) {
    int fd = open_regular_file(tree.path, O_RDWR, 0, facts);
    if (fd < 0 && errno == ENOENT && may_create)
        fd = open_regular_file(tree.path, O_RDWR | O_CREAT | O_EXCL, 0666, facts);
    return fd;
}

// A station without a tree keeps its journal in SYSTEM (and a redo is
// looked for there).
void place_journal_in_system() {
    char dir[station_path_max / 2];
    tree.journal.beside_link.directory[0] = 0;
    if (!system_directory(dir)) return;
    bool known = journal_place_in(dir, names::tree_log, &tree.journal.real) &&
                 journal_place_in(dir, names::tree_redo, &tree.journal.redo);
    tree.placed = known ? placing::known : placing::unknown;
}

// A descent beyond the tree's head reads a record at a time; where the host
// allows (the file's owner), those reads skip the access time.  Refused,
// the reads go on as they are.
void skip_access_times(int fd) {
#ifdef O_NOATIME
    int status_flags = fcntl(fd, F_GETFL);
    if (status_flags >= 0) fcntl(fd, F_SETFL, status_flags | O_NOATIME);
#else
    (void)fd;
#endif
}

platform::handle open_station_tree(bool may_create) {
    tree.placed = placing::none;
    if (!station_path(names::tree, tree.path)) {
        if (may_create) return platform::no_handle;
        place_journal_in_system();
        return platform::tree_absent;
    }
    long long deadline = monotonic_ms() + tree_lock_wait_ms;
    char real[PATH_MAX];
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat facts;
        int fd = open_tree_file(may_create, &facts);
        if (fd < 0 && errno == ENOENT && !may_create) {
            place_journal_in_system();
            return platform::tree_absent;
        }
        if (fd < 0) return platform::no_handle;
        tree_lock lock = lock_tree_file(fd, facts, deadline, real);
        if (lock == tree_lock::held) {
            bool known = real[0] != 0 && journal_places_for(tree.path, real, &tree.journal);
            tree.placed = known ? placing::known : placing::unknown;
            skip_access_times(fd);
            return posix_layer::track(fd, open_files::file_role::tree);
        }
        ::close(fd);
        if (lock == tree_lock::in_use) return platform::tree_in_use;
    }
    return platform::tree_in_use;
}

}  // namespace

platform::handle platform::open_tree() { return open_station_tree(true); }

platform::handle platform::open_existing_tree() { return open_station_tree(false); }

const journal_places* posix_layer::tree_journal_places() {
    return tree.placed == placing::known ? &tree.journal : nullptr;
}

bool posix_layer::journal_places_unknown() { return tree.placed == placing::unknown; }

// Links are signed 32-bit offsets; a file system whose files are smaller
// says so by the bits of its largest size (a signed number), and the
// process may have a limit of its own (ulimit -f).
uint32_t platform::tree_length_limit(handle file) {
    uint64_t limit = 0x7FFFFFFF;
    long bits = fpathconf(posix_layer::descriptor(file), _PC_FILESIZEBITS);
    if (bits > 0 && bits < 32) limit = (uint64_t(1) << (bits - 1)) - 1;
    struct rlimit process;
    if (getrlimit(RLIMIT_FSIZE, &process) == 0 && process.rlim_cur != RLIM_INFINITY &&
        uint64_t(process.rlim_cur) < limit) {
        limit = uint64_t(process.rlim_cur);
    }
    return uint32_t(limit);
}
