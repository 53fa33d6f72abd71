// SPDX-License-Identifier: MIT
// Putting a rebuilt tree in place of the file: written beside it, synced,
// renamed over it with its mode, the directory synced; under the locks
// that veltrim takes on the file's directory and on the file.  A stop at any moment leaves the
// old file or the complete new one, and at most the beside-file, which the
// next replacement removes first.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "native_file.h"

// The system calls of a replacement, one virtual each, so that tests can
// fail or stop it at any one of them.
class replace_calls {
public:
    virtual ~replace_calls() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual int flock(int fd, int operation);
    virtual ssize_t write(int fd, const void* bytes, size_t count);
    virtual int fchmod(int fd, mode_t mode);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);
};

enum class replace_status {
    done,
    in_use,        // a veltrim run or a rebuild holds the tree's lock
    no_directory,  // the directory cannot be opened for its lock
    not_regular,   // the file is a FIFO, a device or a directory
    hard_linked,   // the file has other names, which a rename would leave behind
    read_only,     // the file or its directory cannot be written: nothing changed
    failed,        // a step failed before the rename: nothing changed
    not_synced,    // the new file is in place, its directory not synced
};

struct replace_outcome {
    replace_status status = replace_status::done;
    int error = 0;          // errno of the failed step
    const char* step = "";  // which step, for the message
    std::string beside;     // the beside-file, when the step failed on it
};

// An outcome with this status, the current errno and the step that failed.
replace_outcome replace_failure(replace_status status, const char* step);

// The beside-file's name: the file's own with ".rebuild" behind it.
std::string beside_name(const char* path);

enum class lock_mode { shared, exclusive };

// One user's turn at a tree file, whichever path or symlink names it: the
// station lock on the directory that really holds the file (veltrim's lock
// of SYSTEM) and a lock on the file itself, which veltrim takes when it opens
// its tree.  Shared for the commands that only read, exclusive for a
// rebuild.  Held for the lock's lifetime.
class tree_lock {
public:
    tree_lock(const char* path, lock_mode mode, replace_calls& calls);
    ~tree_lock();
    tree_lock(const tree_lock&) = delete;
    tree_lock& operator=(const tree_lock&) = delete;

    // done when held; in_use while another holds either lock; no_directory
    // or failed when a lock cannot be taken at all.
    const replace_outcome& outcome() const { return result; }
    // The file the path resolves to, symlinks followed: the one to replace.
    const std::string& real_path() const { return real; }
    native_file directory() const { return directory_file; }
    // Names (hard links) of the locked file, and its permission bits.
    unsigned long links() const { return link_count; }
    mode_t mode() const { return file_mode; }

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
    unsigned long link_count = 1;
    mode_t file_mode = 0;
    replace_outcome result;
};

// Removes a beside-file that a stopped replacement left.  Under the lock.
replace_outcome remove_leftover(const char* path, replace_calls& calls);

// Writes bytes beside path and puts them in its place with mode.  Under
// the lock; path is its real_path(), directory its directory().  On any failure before the
// rename the beside-file is removed again and path is as it was.
replace_outcome replace_file(const char* path, native_file directory,
                             const std::vector<uint8_t>& bytes, mode_t mode, replace_calls& calls);
