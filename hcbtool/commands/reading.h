// SPDX-License-Identifier: MIT
// The tree file of a command that only reads it (check, list, export, get,
// stats, and a dry run of rebuild), opened in its turn: a redo that a
// broken-off rebuild left is completed first; then the file is read
// whole under its lock, shared with other readers, which a rebuild and a
// veltrim run take exclusive, so that it never reads a tree half written;
// and the lock is let go before anything is printed.  A file longer than
// whole_read_most is read as the command goes, under the lock to its end.
#pragma once

#include <stdio.h>

#include <memory>
#include <string>

#include "journal_verdict.h"
#include "replace_calls.h"
#include "tree_lock.h"
#include "tree_reader.h"

struct tree_reading {
    replace_calls calls;
    std::unique_ptr<tree_lock> turn;
    tree_reader reader;
    journal_verdict journal;
};

// exit_good once the file is open to read, with a warning on err for a
// journal beside it; otherwise what is wrong is said on err and the exit
// code returned.  settle: complete a pending redo first (a dry run does not).
int open_for_reading(tree_reading& reading, const char* file, FILE* err, bool settle = true);

// Completes the redo that a broken-off rebuild in place left beside the
// tree, under a rebuild's lock; exit_good when there is none (or no more).
int settle_pending_redo(const char* file, replace_calls& calls, FILE* err);
// The same under a lock already held exclusive.
int settle_pending_redo(const char* file, tree_lock& lock, replace_calls& calls, FILE* err);

// What a journal beside the tree means, in words after "NAME beside it":
// for a reading command, and for a rebuild that it refuses.
std::string journal_words(const journal_verdict& verdict);
std::string journal_refusal(const journal_verdict& verdict);

// The message and exit code of a lock that was not had.
int lock_refused(const char* file, const replace_outcome& outcome, const char* then, FILE* err);
