// SPDX-License-Identifier: MIT
// A reading command's tree file, opened in its turn (reading.h).
#include "reading.h"

#include <string.h>

#include "commands.h"
#include "output.h"
#include "tree_beside.h"
#include "tree_replace.h"

namespace {

std::string foreign_words(const journal_verdict& verdict) {
    return std::string("does not belong to this tree (") +
           (verdict.old_format ? "it is in the format of earlier builds of veltrim"
                               : "a restored backup, another tree, or a replaced one") +
           ")";
}

void warn_of_journal(const journal_verdict& verdict, const char* file, FILE* err) {
    const char* name = verdict.journal.name.c_str();
    if (verdict.meaning != journal_meaning::none) {
        fprintf(err, "hcbtool: warning: %s: %s beside it %s\n", file, name,
                journal_words(verdict).c_str());
    }
}

}  // namespace

std::string journal_words(const journal_verdict& verdict) {
    const std::string name = verdict.journal.name;
    switch (verdict.meaning) {
        case journal_meaning::none:
            break;
        case journal_meaning::pending:
            if (verdict.entries == 0) {
                return "marks a stopped veltrim run: the tree is read as it stands; veltrim's "
                       "next run merges the list again";
            }
            return "holds writes veltrim has not completed: the tree is read as it stands; "
                   "veltrim's next run completes its links";
        case journal_meaning::foreign:
            return foreign_words(verdict) +
                   ": the tree is read as it stands, and veltrim refuses to run while it is "
                   "there; if you restored or replaced the tree on purpose, delete " +
                   name + " and run veltrim again";
        case journal_meaning::holds_no_writes:
            return "holds no writes (cut short before its commit, or the mark of another "
                   "tree): the tree is read as it stands; veltrim's next run removes it";
        case journal_meaning::unreadable:
            return "cannot be read: nothing tells whether it holds writes the tree lacks; the "
                   "tree is read as it stands";
        case journal_meaning::not_a_journal:
            return "is not a file (a directory or the like): it holds no writes, but veltrim "
                   "cannot run until it is removed";
    }
    return "";
}

std::string journal_refusal(const journal_verdict& verdict) {
    const std::string name = verdict.journal.name;
    switch (verdict.meaning) {
        case journal_meaning::pending:
            if (verdict.entries == 0) {
                return "marks a stopped veltrim run: refused, nothing changed; run veltrim "
                       "first, which merges the list again";
            }
            return "holds writes veltrim has not completed: refused, nothing changed; run "
                   "veltrim first, which completes them";
        case journal_meaning::foreign:
            return foreign_words(verdict) +
                   ": refused, nothing changed; if you restored or replaced the tree on "
                   "purpose, delete " +
                   name + " and rebuild";
        case journal_meaning::holds_no_writes:
            return "holds no writes: refused, nothing changed; run veltrim first, which "
                   "removes it";
        case journal_meaning::unreadable:
            return "cannot be read: refused, nothing changed; make it readable, then run "
                   "veltrim first";
        case journal_meaning::none:
        case journal_meaning::not_a_journal:
            break;
    }
    return "";
}

int lock_refused(const char* file, const replace_outcome& outcome, const char* then, FILE* err) {
    switch (outcome.status) {
        case replace_status::in_use:
            fprintf(err, "hcbtool: %s is in use (a veltrim run or a rebuild holds it): %s\n", file,
                    then);
            return exit_in_use;
        case replace_status::not_regular:
            fprintf(err, "hcbtool: %s is not a regular file\n", file);
            return exit_io;
        default:
            fprintf(err, "hcbtool: %s: cannot %s it: %s\n", file, outcome.step,
                    strerror(outcome.error));
            return exit_io;
    }
}

int settle_pending_redo(const char* file, tree_lock& lock, replace_calls& calls, FILE* err) {
    beside_file redo = redo_beside(lock.real_path().c_str());
    if (redo.state != beside_state::regular) return exit_good;
    replace_outcome outcome = complete_redo(lock, redo.path, calls);
    switch (outcome.status) {
        case replace_status::done:
            fprintf(err, "hcbtool: %s: completed the rebuild in place that %s beside it held\n",
                    file, redo.name.c_str());
            return exit_good;
        case replace_status::redo_damaged:
            fprintf(err,
                    "hcbtool: %s: %s beside it is the redo of a rebuild in place, but not a whole "
                    "one: refused, nothing changed; check the tree, and delete %s if it is "
                    "sound\n",
                    file, redo.name.c_str(), redo.name.c_str());
            return exit_refused;
        case replace_status::redo_foreign:
            fprintf(err,
                    "hcbtool: %s: %s beside it is the redo of a rebuild in place, but the tree "
                    "has been changed since that rebuild began: refused, nothing changed; delete "
                    "%s to keep the tree as it is\n",
                    file, redo.name.c_str(), redo.name.c_str());
            return exit_refused;
        default:
            fprintf(err,
                    "hcbtool: %s: cannot complete the rebuild in place that %s beside it holds: "
                    "cannot %s it: %s; refused\n",
                    file, redo.name.c_str(), outcome.step, strerror(outcome.error));
            return exit_refused;
    }
}

int settle_pending_redo(const char* file, replace_calls& calls, FILE* err) {
    if (redo_beside(file).state != beside_state::regular) return exit_good;
    tree_lock lock(file, lock_mode::exclusive, calls);
    if (lock.outcome().status != replace_status::done) {
        int code = lock_refused(file, lock.outcome(), "try again when it ends", err);
        if (code == exit_io) {
            fprintf(err, "hcbtool: %s: a rebuild in place beside it is pending: refused\n", file);
            return exit_refused;
        }
        return code;
    }
    return settle_pending_redo(file, lock, calls, err);
}

int open_for_reading(tree_reading& reading, const char* file, FILE* err, bool settle) {
    int code = settle ? settle_pending_redo(file, reading.calls, err) : exit_good;
    if (code != exit_good) return code;
    reading.turn.reset(new tree_lock(file, lock_mode::shared, reading.calls));
    const replace_outcome& locked = reading.turn->outcome();
    if (locked.status == replace_status::in_use || locked.status == replace_status::not_regular) {
        return lock_refused(file, locked, "try again when it ends", err);
    }
    if (locked.status != replace_status::done) {
        fprintf(err, "hcbtool: %s: %s\n", file, strerror(locked.error));
        return exit_io;
    }
    if (!reading.reader.use(reading.turn->held())) {
        say_open_failed(reading.reader, file, err);
        return exit_io;
    }
    reading.journal = judge_journal(journal_beside(file), reading.reader, list_beside(file));
    if (reading.reader.load_whole()) reading.turn->release();
    warn_of_journal(reading.journal, file, err);
    return exit_good;
}
