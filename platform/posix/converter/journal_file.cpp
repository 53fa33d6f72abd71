// SPDX-License-Identifier: MIT
// The tree's journal on a POSIX host, at the places the tree's opening
// found for it (../common/journal_places.h): beside the file the tree
// really is, and KORVALD.HCJ beside the station's symlink to its tree.
//
// Nothing here blocks or creates through a name: a journal is looked at
// with lstat and opened without blocking, only ever as a regular file, and
// a new one is made with O_EXCL and O_NOFOLLOW once a regular leftover is
// removed, so that a FIFO, a directory or a symlink under the name is
// never opened for writing nor written through.  Two different journals,
// one at each place, cannot both be the tree's: the journal is then
// unusable, and the run stops without touching either.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../common/file_calls.h"
#include "layer.h"

namespace {

using platform::journal_state;

constexpr int place_count = 2;

// The places in the order they are preferred: where the tree really is,
// then beside the station's link; null for none.
const journal_place* place(int which) {
    const journal_places* places = posix_layer::tree_journal_places();
    if (places == nullptr) return nullptr;
    const journal_place& p = which == 0 ? places->real : places->beside_link;
    return p.directory[0] != 0 ? &p : nullptr;
}

// The places whose directory entries changed since they were last synced,
// one bit each.
unsigned unsynced_places = 0;

// What lies at one place, its path into path.
journal_state state_at(int which, char* path) {
    const journal_place* p = place(which);
    if (p == nullptr || !journal_entry(*p, path)) return journal_state::absent;
    struct stat status;
    if (lstat(path, &status) != 0) {
        return errno == ENOENT ? journal_state::absent : journal_state::unusable;
    }
    // Through a symlink to a regular file, which may be read; a dangling one,
    // a FIFO, a directory, a device or an unreadable file cannot.
    int fd = open_regular_file(path, O_RDONLY | O_NOCTTY);
    if (fd < 0) return journal_state::unusable;
    ::close(fd);
    return journal_state::present;
}

bool same_file(const char* a, const char* b) {
    struct stat first, second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// The journal's state over both places, and the path of the one to read.
journal_state found_journal(char* path) {
    char beside[journal_path_max] = "";
    journal_state real = state_at(0, path);
    journal_state link = state_at(1, beside);
    if (real == journal_state::unusable || link == journal_state::unusable) {
        return journal_state::unusable;
    }
    if (real == journal_state::present) {
        bool two = link == journal_state::present && !same_file(path, beside);
        return two ? journal_state::unusable : journal_state::present;
    }
    snprintf(path, journal_path_max, "%s", beside);
    return link;
}

// Removes what lies under the journal's name at one place, but never what
// a journal cannot be (a directory, a FIFO, a device): true when nothing
// is left there.  A symlink goes, never what it leads to.  A regular file
// only, with or_links false.
bool clear_place(int which, bool or_links) {
    const journal_place* p = place(which);
    char path[journal_path_max];
    // Each name that matches without regard to case, one at a time.
    for (int names = 0; p != nullptr && journal_entry(*p, path); ++names) {
        struct stat status;
        if (lstat(path, &status) != 0) return errno == ENOENT;
        bool removable = S_ISREG(status.st_mode) || (or_links && S_ISLNK(status.st_mode));
        if (names == 8 || !removable || unlink(path) != 0) return false;
        unsynced_places |= 1u << which;
    }
    return true;
}

}  // namespace

// A journal whose places cannot be told may be anywhere: unusable.
platform::journal_state platform::find_journal() {
    char path[journal_path_max];
    if (posix_layer::journal_places_unknown()) return journal_state::unusable;
    return found_journal(path);
}

platform::handle platform::open_journal() {
    char path[journal_path_max];
    if (found_journal(path) != journal_state::present) return no_handle;
    int fd = open_regular_file(path, O_RDONLY | O_NOCTTY);
    return fd < 0 ? no_handle : posix_layer::track(fd, open_files::file_role::plain);
}

platform::handle platform::create_journal() {
    const journal_place* real = place(0);
    if (real == nullptr) return no_handle;
    clear_place(0, false);
    clear_place(1, false);
    char path[journal_path_max];
    int fits = snprintf(path, sizeof path, "%s/%s", real->directory, real->name);
    if (fits < 0 || size_t(fits) >= sizeof path) return no_handle;
    int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return no_handle;
    unsynced_places |= 1u;
    return posix_layer::track(fd, open_files::file_role::plain);
}

bool platform::delete_journal() {
    bool real = clear_place(0, true);
    bool beside = clear_place(1, true);
    return real && beside;
}

// The directory that really holds the tree always: the journal's name is
// there, and the tree's own when this run created it.
bool platform::flush_tree_directory() {
    bool synced = true;
    for (int which = 0; which < place_count; ++which) {
        const journal_place* p = place(which);
        if (p == nullptr || (which != 0 && (unsynced_places & (1u << which)) == 0)) continue;
        if (posix_layer::sync_directory(p->directory)) {
            unsynced_places &= ~(1u << which);
        } else {
            synced = false;
        }
    }
    return synced;
}

bool platform::redo_pending() {
    const journal_places* places = posix_layer::tree_journal_places();
    char path[journal_path_max];
    if (places == nullptr || !journal_entry(places->redo, path)) return false;
    struct stat status;
    if (stat(path, &status) != 0) return errno != ENOENT;
    return S_ISREG(status.st_mode);
}
