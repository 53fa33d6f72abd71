// Putting a rebuilt tree in place of the file: written beside it, synced,
// renamed over it with its mode, the directory synced; under the lock that
// veltrim takes on the file's directory.  A stop at any moment leaves the
// old file or the complete new one, and at most the beside-file, which the
// next replacement removes first.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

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
    in_use,        // the directory's lock is held (a veltrim run)
    no_directory,  // the directory cannot be opened for its lock
    read_only,     // the file or its directory cannot be written: nothing changed
    failed,        // a step failed before the rename: nothing changed
    not_synced,    // the new file is in place, its directory not synced
};

struct replace_outcome {
    replace_status status = replace_status::done;
    int error = 0;          // errno of the failed step
    const char* step = "";  // which step, for the message
};

// An outcome with this status, the current errno and the step that failed.
replace_outcome replace_failure(replace_status status, const char* step);

// The beside-file's name: the file's own with ".rebuild" behind it.
std::string beside_name(const char* path);

// Holds the lock on the directory of a file for its lifetime.
class directory_lock {
public:
    directory_lock(const char* path, replace_calls& calls);
    ~directory_lock();
    directory_lock(const directory_lock&) = delete;
    directory_lock& operator=(const directory_lock&) = delete;

    // done when held; in_use or no_directory otherwise.
    const replace_outcome& outcome() const { return result; }
    int directory() const { return fd; }

private:
    replace_calls& calls;
    int fd = -1;
    replace_outcome result;
};

// Removes a beside-file that a stopped replacement left.  Under the lock.
replace_outcome remove_leftover(const char* path, replace_calls& calls);

// Writes bytes beside path and puts them in its place with mode.  Under
// the lock; directory is the lock's descriptor.  On any failure before the
// rename the beside-file is removed again and path is as it was.
replace_outcome replace_file(const char* path, int directory, const std::vector<uint8_t>& bytes,
                             mode_t mode, replace_calls& calls);
