// SPDX-License-Identifier: MIT
// One user's turn at a tree file, whichever path or symlink names it: a
// lock on the file itself, which veltrim takes when it opens its tree,
// shared for the commands that only read it, exclusive for a rebuild; a
// rebuild also holds the station lock of the directory that really holds
// the file (veltrim's lock of SYSTEM).  Each host's layer supplies it
// (platform/<host>/hcbtool/replace_calls.cpp).  The file locked is the one
// the path names when the lock is taken: a file renamed over the path
// between the open and the lock is opened and locked in its turn.
#pragma once

#include <sys/types.h>

#include <string>

#include "native_file.h"
#include "replace_calls.h"
#include "replace_outcome.h"

enum class lock_mode { shared, exclusive };

// Why a new tree must be copied into the tree file rather than renamed
// over it: a rename would leave some name or user on the old file.
enum class in_place_reason {
    none,
    other_names,  // the file has hard links
    mount,        // a mount (a bind mount into a container) stands on it
    other_owner,  // it belongs to another user, who would lose it
    other_group,  // its group is one this user cannot give a new file
};

class tree_lock {
public:
    tree_lock(const char* path, lock_mode mode, replace_calls& calls);
    ~tree_lock();
    tree_lock(const tree_lock&) = delete;
    tree_lock& operator=(const tree_lock&) = delete;

    // done when held; in_use while another holds it; not_regular,
    // no_directory or failed when it cannot be taken at all.
    const replace_outcome& outcome() const { return result; }
    // The file the path resolves to, symlinks followed: the one to replace.
    const std::string& real_path() const { return real; }
    native_file directory() const { return directory_file; }
    // The locked file, open for reading: read through this.
    native_file held() const { return held_file; }
    // The same file open for writing, for a copy into it (held exclusive);
    // no_native_file when this user may not write it.
    native_file writer();
    bool writable() { return writer() != no_native_file; }
    // The locked file's permission bits, owner and group.
    mode_t mode() const { return file_mode; }
    unsigned owner() const { return file_owner; }
    unsigned group() const { return file_group; }
    unsigned long links() const { return link_count; }
    in_place_reason rename_would_split() const { return split; }

    // Lets go of the lock, keeping the file open for what was read from it.
    void release();
    // Called just before the new file is renamed over the old: where the
    // host cannot move a file over one held open (Windows), the file's own
    // lock is given up there; a run that opens the old file in that moment
    // makes the move fail, nothing changed.  The directory stays held.
    void before_rename();

private:
    void take(const char* path, lock_mode mode);

    replace_calls& calls;
    std::string real;
    native_file directory_file = no_native_file;
    native_file held_file = no_native_file;
    native_file write_file = no_native_file;  // where it is another handle than held_file
    bool write_open = false;
    mode_t file_mode = 0;
    unsigned file_owner = 0;
    unsigned file_group = 0;
    unsigned long link_count = 1;
    in_place_reason split = in_place_reason::none;
    replace_outcome result;
};
