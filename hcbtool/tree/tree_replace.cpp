// SPDX-License-Identifier: MIT
// The replacement of a tree file by a rebuilt one, step by step, the same
// on every host; the calls, the lock and the directory's sync are the
// host's (replace_host.h, tree_lock.h).  Its rules, kept in this order:
//
//  1. A new tree reaches the tree's name only whole: the beside-file is
//     written, given the tree's owner, group and mode, and synced before it
//     is renamed over the tree; the directory is synced after the rename.
//  2. In place, the redo is written and synced under the beside-file's
//     name, renamed to its own name, and that name synced, before the first
//     byte of the tree changes.
//  3. The tree changes only by the redo's image: the image's bytes are
//     synced before the tree's length is cut, and the cut is synced before
//     the redo is removed.
//  4. The redo is removed only once the tree holds the whole new tree,
//     synced; the removal is synced before the rebuild is reported done.
//  5. A stop asked for before the tree's first byte changes removes what
//     was made beside it, and the tree is as it was; from that byte on the
//     copy completes first.
//  6. A redo is written into a tree only when it belongs to it
//     (tree_redo.h); otherwise nothing changes.
#include "tree_replace.h"

#include <errno.h>

#include "beside_names.h"
#include "replace_host.h"
#include "stop_requests.h"
#include "tree_lock.h"
#include "tree_redo.h"

namespace {

// Pieces of the copy into the tree.
constexpr size_t copy_piece = size_t(1) << 20;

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

replace_outcome failure_on(replace_status status, const char* step, const std::string& beside) {
    replace_outcome outcome = replace_failure(status, step);
    outcome.beside = beside;
    return outcome;
}

// Rules 1 and 2: the beside-file written whole with the tree's owner,
// group and mode, and synced; closed whatever happens, removed on failure.
replace_outcome write_beside(const std::string& beside, const std::vector<uint8_t>& bytes,
                             const tree_lock& lock, replace_calls& calls) {
    int fd = calls.open(beside.c_str(), beside_file_flags, 0600);
    if (fd < 0) {
        replace_status status =
            write_refused(errno) ? replace_status::read_only : replace_status::failed;
        return failure_on(status, "create", beside);
    }
    replace_outcome outcome;
    if (!write_all(fd, bytes, calls)) {
        outcome = replace_failure(replace_status::failed, "write");
    } else if (calls.fchown(fd, lock.owner(), lock.group()) != 0) {
        outcome = replace_failure(replace_status::failed, "give the owner of the tree to");
    } else if (calls.fchmod(fd, lock.mode()) != 0) {
        outcome = replace_failure(replace_status::failed, "set the mode of");
    } else if (calls.fsync(fd) != 0) {
        outcome = replace_failure(replace_status::failed, "sync");
    }
    int saved = errno;
    if (calls.close(fd) != 0 && outcome.status == replace_status::done) {
        outcome = replace_failure(replace_status::failed, "close");
        saved = errno;
    }
    if (outcome.status != replace_status::done) {
        calls.unlink(beside.c_str());
        outcome.beside = beside;
    }
    errno = saved;
    return outcome;
}

// Rule 5: what was made beside the tree removed again.
replace_outcome stopped_after(const std::string& made, const tree_lock& lock, bool named,
                              replace_calls& calls) {
    if (!made.empty()) {
        calls.unlink(made.c_str());
        if (named) sync_directory(lock.directory(), calls);
    }
    errno = EINTR;
    stop_honoured();
    return replace_failure(replace_status::stopped, "rebuild");
}

// Rule 3: the image into the tree, synced, then the length cut and synced.
replace_outcome copy_back(tree_lock& lock, const redo_contents& redo, replace_calls& calls) {
    replace_outcome outcome;
    for (size_t at = 0; at < redo.image.size() && outcome.status == replace_status::done;) {
        size_t count = redo.image.size() - at < copy_piece ? redo.image.size() - at : copy_piece;
        long long n = calls.write_tree(lock.writer(), at, redo.image.data() + at, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            outcome = replace_failure(replace_status::failed, "write into");
        }
        if (n > 0) at += size_t(n);
    }
    if (outcome.status == replace_status::done && calls.sync_tree(lock.writer()) != 0) {
        outcome = replace_failure(replace_status::failed, "sync");
    }
    if (outcome.status == replace_status::done && redo.new_length < redo.old_length &&
        (calls.truncate_tree(lock.writer(), redo.new_length) != 0 ||
         calls.sync_tree(lock.writer()) != 0)) {
        outcome = replace_failure(replace_status::failed, "cut the length of");
    }
    return outcome;
}

// Rule 4: the redo removed, and its removal synced.
replace_outcome remove_redo(const tree_lock& lock, const std::string& redo_path,
                            replace_calls& calls) {
    if (calls.unlink(redo_path.c_str()) != 0) {
        return failure_on(replace_status::not_synced, "remove", redo_path);
    }
    if (sync_directory(lock.directory(), calls) != 0) {
        return replace_failure(replace_status::not_synced, "sync the directory of");
    }
    return replace_outcome();
}

bool read_whole(const std::string& path, std::vector<uint8_t>& bytes, replace_calls& calls) {
    int fd = calls.open(path.c_str(), read_file_flags, 0);
    if (fd < 0) return false;
    uint8_t piece[1 << 16];
    bool good = true;
    for (;;) {
        ssize_t n = calls.read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) good = false;
        if (n <= 0) break;
        bytes.insert(bytes.end(), piece, piece + n);
    }
    int saved = errno;
    calls.close(fd);
    errno = saved;
    return good;
}

}  // namespace

replace_outcome remove_leftover(const tree_lock& lock, replace_calls& calls) {
    std::string leftover = beside_names::temporary(lock.real_path());
    if (calls.unlink(leftover.c_str()) != 0 && errno != ENOENT) {
        replace_status status =
            write_refused(errno) ? replace_status::read_only : replace_status::failed;
        return failure_on(status, "remove the leftover", leftover);
    }
    return replace_outcome();
}

replace_outcome replace_by_rename(tree_lock& lock, const std::vector<uint8_t>& bytes,
                                  replace_calls& calls) {
    const std::string& real = lock.real_path();
    std::string beside = beside_names::temporary(real);
    if (stop_requested()) return stopped_after("", lock, false, calls);
    replace_outcome outcome = write_beside(beside, bytes, lock, calls);
    if (outcome.status != replace_status::done) return outcome;
    if (stop_requested()) return stopped_after(beside, lock, false, calls);
    lock.before_rename();
    if (calls.rename(beside.c_str(), real.c_str()) != 0) {
        outcome = replace_failure(replace_status::failed, "rename the new file over");
        calls.unlink(beside.c_str());
        return outcome;
    }
    if (sync_directory(lock.directory(), calls) != 0) {
        return replace_failure(replace_status::not_synced, "sync the directory of");
    }
    return outcome;
}

replace_outcome replace_in_place(tree_lock& lock, const std::string& redo_path,
                                 tree_reader& old_tree, const std::vector<uint8_t>& bytes,
                                 replace_calls& calls) {
    redo_contents redo;
    if (!make_redo(old_tree, bytes, &redo)) {
        errno = old_tree.error() != 0 ? old_tree.error() : EIO;
        return replace_failure(replace_status::failed, "read");
    }
    std::string beside = beside_names::temporary(lock.real_path());
    if (stop_requested()) return stopped_after("", lock, false, calls);
    replace_outcome outcome = write_beside(beside, encode_redo(redo), lock, calls);
    if (outcome.status != replace_status::done) return outcome;
    if (stop_requested()) return stopped_after(beside, lock, false, calls);
    if (calls.rename(beside.c_str(), redo_path.c_str()) != 0) {
        outcome = failure_on(replace_status::failed, "rename the redo to", redo_path);
        calls.unlink(beside.c_str());
        return outcome;
    }
    if (sync_directory(lock.directory(), calls) != 0) {
        outcome = replace_failure(replace_status::failed, "sync the directory of");
        calls.unlink(redo_path.c_str());
        return outcome;
    }
    if (stop_requested()) return stopped_after(redo_path, lock, true, calls);
    outcome = copy_back(lock, redo, calls);
    if (outcome.status != replace_status::done) {
        // The redo stays: the next command on the tree completes the copy.
        outcome.status = replace_status::copy_pending;
        outcome.beside = redo_path;
        return outcome;
    }
    return remove_redo(lock, redo_path, calls);
}

replace_outcome complete_redo(tree_lock& lock, const std::string& redo_path, replace_calls& calls) {
    std::vector<uint8_t> bytes;
    if (!read_whole(redo_path, bytes, calls)) {
        return failure_on(replace_status::failed, "read", redo_path);
    }
    redo_contents redo;
    if (!decode_redo(bytes, &redo)) {
        errno = EINVAL;
        return failure_on(replace_status::redo_damaged, "read", redo_path);
    }
    if (!lock.writable()) {
        errno = EACCES;
        return replace_failure(replace_status::read_only, "write");
    }
    tree_reader tree;
    if (!tree.use(lock.held())) return replace_failure(replace_status::failed, "read");
    switch (redo_fits(redo, tree)) {
        case redo_fit::unreadable:
            errno = tree.error();
            return replace_failure(replace_status::failed, "read");
        case redo_fit::foreign:
            errno = EINVAL;
            return failure_on(replace_status::redo_foreign, "complete", redo_path);
        case redo_fit::belongs: {
            replace_outcome outcome = copy_back(lock, redo, calls);
            if (outcome.status != replace_status::done) return outcome;
            break;
        }
        case redo_fit::done:
            break;
    }
    return remove_redo(lock, redo_path, calls);
}
