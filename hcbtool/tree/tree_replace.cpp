// SPDX-License-Identifier: MIT
// The replacement of a tree file by a rebuilt one, step by step, the same
// on every host; the calls, the lock and the directory's sync are the
// host's (replace_host.h).
#include "tree_replace.h"

#include <errno.h>

#include "replace_host.h"

namespace {

bool write_all(int fd, const std::vector<uint8_t>& bytes, replace_calls& calls) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = calls.write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// The beside-file, written and synced; closed whatever happens.
replace_outcome write_beside(const std::string& beside, const std::vector<uint8_t>& bytes,
                             mode_t mode, replace_calls& calls) {
    int fd = calls.open(beside.c_str(), beside_file_flags, 0600);
    if (fd < 0) {
        replace_outcome outcome = replace_failure(
            write_refused(errno) ? replace_status::read_only : replace_status::failed, "create");
        outcome.beside = beside;
        return outcome;
    }
    replace_outcome outcome;
    if (!write_all(fd, bytes, calls)) {
        outcome = replace_failure(replace_status::failed, "write");
    } else if (calls.fchmod(fd, mode) != 0) {
        outcome = replace_failure(replace_status::failed, "set the mode of");
    } else if (calls.fsync(fd) != 0) {
        outcome = replace_failure(replace_status::failed, "sync");
    }
    int saved = errno;
    if (calls.close(fd) != 0 && outcome.status == replace_status::done) {
        outcome = replace_failure(replace_status::failed, "close");
        saved = errno;
    }
    if (outcome.status != replace_status::done) calls.unlink(beside.c_str());
    errno = saved;
    if (outcome.status != replace_status::done) outcome.beside = beside;
    return outcome;
}

}  // namespace

replace_outcome replace_failure(replace_status status, const char* step) {
    replace_outcome outcome;
    outcome.status = status;
    outcome.error = errno;
    outcome.step = step;
    return outcome;
}

std::string beside_name(const char* path) { return std::string(path) + ".rebuild"; }

replace_outcome remove_leftover(const char* path, replace_calls& calls) {
    if (calls.unlink(beside_name(path).c_str()) != 0 && errno != ENOENT) {
        replace_outcome outcome = replace_failure(
            write_refused(errno) ? replace_status::read_only : replace_status::failed,
            "remove the leftover");
        outcome.beside = beside_name(path);
        return outcome;
    }
    return replace_outcome();
}

replace_outcome replace_file(const char* path, native_file directory,
                             const std::vector<uint8_t>& bytes, mode_t mode, replace_calls& calls) {
    std::string beside = beside_name(path);
    replace_outcome outcome = write_beside(beside, bytes, mode, calls);
    if (outcome.status != replace_status::done) return outcome;
    if (calls.rename(beside.c_str(), path) != 0) {
        outcome = replace_failure(replace_status::failed, "rename the new file over");
        calls.unlink(beside.c_str());
        return outcome;
    }
    if (sync_directory(directory, calls) != 0) {
        return replace_failure(replace_status::not_synced, "sync the directory of");
    }
    return outcome;
}
