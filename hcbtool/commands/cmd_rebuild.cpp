// SPDX-License-Identifier: MIT
// hcbtool rebuild: the file rewritten as a balanced tree of its records,
// put in place under veltrim's locks: renamed over it in one step, or
// copied into it through a redo where a rename would leave a name or a
// user on the old file (tree_replace.h).  The file replaced is the one the
// path resolves to, in the directory that really holds it, so that a
// symlink stays a symlink to the new tree.  A dry run reads as the reading
// commands read, and writes nothing.
#include <errno.h>
#include <string.h>

#include "balanced_tree.h"
#include "commands.h"
#include "gathering.h"
#include "journal_verdict.h"
#include "output.h"
#include "reading.h"
#include "replace_host.h"
#include "stop_requests.h"
#include "tree_beside.h"
#include "tree_lock.h"
#include "tree_replace.h"

namespace {

typedef unsigned long long ull;

int replace_refused(const char* file, const replace_outcome& outcome, FILE* err) {
    std::string what = outcome.beside.empty() ? "it" : outcome.beside;
    const char* why = strerror(outcome.error);
    switch (outcome.status) {
        case replace_status::read_only:
            fprintf(err, "hcbtool: %s: cannot %s %s: %s; read-only, nothing changed\n", file,
                    outcome.step, what.c_str(), why);
            return exit_io;
        case replace_status::stopped:
            fprintf(err, "hcbtool: %s: stopped before the tree changed: nothing changed\n", file);
            return exit_io;
        case replace_status::not_synced:
            fprintf(err, "hcbtool: %s: rebuilt, but cannot %s %s: %s\n", file, outcome.step,
                    what.c_str(), why);
            return exit_unsettled;
        case replace_status::copy_pending:
            fprintf(err,
                    "hcbtool: %s: the copy of the new tree into it broke off (cannot %s it: %s): "
                    "%s beside it holds the new tree, and the next hcbtool command on %s "
                    "completes it\n",
                    file, outcome.step, why, what.c_str(), file);
            return exit_unsettled;
        default:
            fprintf(err, "hcbtool: %s: cannot %s %s: %s; nothing changed\n", file, outcome.step,
                    what.c_str(), why);
            return exit_io;
    }
}

double average(uint64_t sum, uint64_t records) {
    return records == 0 ? 0.0 : double(sum) / double(records);
}

const char* in_place_words(in_place_reason reason) {
    switch (reason) {
        case in_place_reason::other_names:
            return "the file has other names (hard links), and every name sees the new tree";
        case in_place_reason::mount:
            return "a mount stands on the file, and it sees the new tree";
        case in_place_reason::other_owner:
            return "the file belongs to another user, who keeps it";
        case in_place_reason::other_group:
            return "the file's group is not one of this user's, and it keeps it";
        case in_place_reason::none:
            break;
    }
    return "as asked";
}

// What a rebuild would do, worked out from the tree as read.
struct rebuild_plan {
    gathered_tree gathered;
    std::vector<uint8_t> bytes;
    uint64_t bytes_before = 0;
    bool in_place = false;
    in_place_reason reason = in_place_reason::none;
    int code_when_done = exit_good;
};

void print_report(const rebuild_plan& plan, FILE* out) {
    const gathered_tree& g = plan.gathered;
    uint64_t kept = g.records.size();
    fprintf(out, "records: %llu kept, %llu dropped\n", (ull)kept, (ull)g.dropped_records);
    fprintf(out, "depth before: average %.2f, maximum %u\n", average(g.depth_sum, g.reached),
            g.max_depth);
    fprintf(out, "depth after: average %.2f, maximum %u\n", average(balanced_depth_sum(kept), kept),
            balanced_max_depth(kept));
    fprintf(out, "bytes: %llu before, %llu after (%llu dropped)\n", (ull)plan.bytes_before,
            (ull)plan.bytes.size(), (ull)g.dropped_bytes);
    if (plan.in_place) fprintf(out, "in place: %s\n", in_place_words(plan.reason));
}

// Whether every byte written to out so far got there.
bool flushed(FILE* out) { return fflush(out) == 0 && !ferror(out); }

// Any journal beside the tree holds the rebuild back: the tree a journal
// belongs to must not move under it, and one that does not belong is the
// operator's to settle.  A directory or the like under its name holds no
// writes.
int refuse_pending_journal(const char* file, const journal_verdict& journal, FILE* err) {
    const char* name = journal.journal.name.c_str();
    if (journal.meaning == journal_meaning::not_a_journal) {
        fprintf(err, "hcbtool: warning: %s: %s beside it %s\n", file, name,
                journal_words(journal).c_str());
    }
    if (!journal_blocks_rebuild(journal)) return exit_good;
    fprintf(err, "hcbtool: %s: %s beside it %s\n", file, name, journal_refusal(journal).c_str());
    return exit_refused;
}

// A salvage that keeps no record a writer could have made, or records
// that cover less than half of the file, was given no tree (a list, random
// bytes, zeros).  A file shorter than a record is an empty tree.
bool looks_like_no_tree(const gathered_tree& g, uint64_t length) {
    if (length < hcb_record_size) return false;
    return g.plausible_records == 0 || g.records.size() * hcb_record_size * 2 < length;
}

// Reads the tree and works out the rebuild; exit_good when it may go on.
int make_plan(tree_reader& reader, const char* file, tree_lock& lock,
              const journal_verdict& journal, const rebuild_options& options, FILE* out, FILE* err,
              rebuild_plan& plan) {
    // A dry run holds the lock a reader holds, with the file open to read.
    bool may_copy_in = options.dry_run || lock.writable();
    int code = refuse_pending_journal(file, journal, err);
    if (code != exit_good) return code;
    plan.reason = lock.rename_would_split();
    plan.in_place = options.in_place || plan.reason != in_place_reason::none;
    if (!may_write(lock.real_path().c_str()) || (plan.in_place && !may_copy_in)) {
        fprintf(err, "hcbtool: %s: cannot write it: %s; read-only, nothing changed\n", file,
                strerror(errno != 0 ? errno : EACCES));
        return exit_io;
    }
    plan.bytes_before = reader.length();
    gathering how;
    how.mode = options.salvage            ? gather_mode::salvage
               : options.drop_unreachable ? gather_mode::drop_unreachable
                                          : gather_mode::sound_tree;
    how.keep_notes = options.verbose;
    how.checking.stopped_run_from = journal.stopped_run_from;
    how.refusal_hint = "--salvage keeps them, --drop-unreachable drops them";
    tree_findings findings;
    code = gather_records(reader, file, how, out, err, plan.gathered, findings);
    if (code != exit_good) return code;
    if (options.salvage) {
        print_salvage_report(plan.gathered, options.verbose, out);
        if (!options.force && looks_like_no_tree(plan.gathered, reader.length())) {
            fprintf(
                err,
                "hcbtool: %s does not look like a tree file: the salvage keeps %s, %s of its "
                "%llu bytes: refused, nothing changed; --force salvages it all the same\n",
                file, counted(plan.gathered.records.size(), "record", "records").c_str(),
                counted(plan.gathered.records.size() * hcb_record_size, "byte", "bytes").c_str(),
                (ull)reader.length());
            return exit_refused;
        }
        plan.code_when_done =
            salvage_drops(plan.gathered, reader.length()) ? exit_dropped : exit_good;
    } else if (findings.lost_records != 0) {
        plan.code_when_done = exit_dropped;
    }
    plan.bytes = balanced_tree_bytes(plan.gathered.records);
    print_report(plan, out);
    return exit_good;
}

int dry_run(const char* file, const rebuild_options& options, FILE* out, FILE* err) {
    beside_file redo = redo_beside(file);
    if (redo.state == beside_state::regular) {
        fprintf(err,
                "hcbtool: %s: %s beside it holds a rebuild in place that was broken off: "
                "refused; any hcbtool command without --dry-run completes it\n",
                file, redo.name.c_str());
        return exit_refused;
    }
    tree_reading reading;
    int code = open_for_reading(reading, file, err, false);
    if (code != exit_good) return code;
    rebuild_plan plan;
    code = make_plan(reading.reader, file, *reading.turn, reading.journal, options, out, err, plan);
    if (code != exit_good) return code;
    fprintf(out, "dry run: nothing written\n");
    return plan.code_when_done;
}

}  // namespace

int rebuild_tree(const char* file, const rebuild_options& options, replace_calls& calls, FILE* out,
                 FILE* err) {
    stop_catcher catching;
    if (options.dry_run) return dry_run(file, options, out, err);
    tree_lock lock(file, lock_mode::exclusive, calls);
    if (lock.outcome().status != replace_status::done) {
        return lock_refused(file, lock.outcome(), "not rebuilt", err);
    }
    int code = settle_pending_redo(file, lock, calls, err);
    if (code != exit_good) return code;
    tree_reader reader;
    if (!reader.use(lock.held())) {
        say_open_failed(reader, file, err);
        return exit_io;
    }
    journal_verdict journal = judge_journal(journal_beside(file), reader, list_beside(file));
    replace_outcome outcome = remove_leftover(lock, calls);
    if (outcome.status != replace_status::done) return replace_refused(file, outcome, err);
    reader.load_whole();
    rebuild_plan plan;
    code = make_plan(reader, file, lock, journal, options, out, err, plan);
    if (code != exit_good) return code;
    // The report goes out before the tree is replaced, so that a report
    // that cannot be written leaves the file as it was.
    if (!flushed(out)) {
        fprintf(err, "hcbtool: standard output: %s; nothing changed\n", strerror(errno));
        return exit_io;
    }
    if (plan.in_place) {
        std::string redo = redo_beside(lock.real_path().c_str()).path;
        outcome = replace_in_place(lock, redo, reader, plan.bytes, calls);
    } else {
        outcome = replace_by_rename(lock, plan.bytes, calls);
    }
    if (outcome.status != replace_status::done) return replace_refused(file, outcome, err);
    fprintf(out, "rebuilt\n");
    if (!flushed(out)) {
        fprintf(err, "hcbtool: standard output: %s; the tree was rebuilt all the same\n",
                strerror(errno));
        return exit_unsettled;
    }
    return plan.code_when_done;
}

int run_rebuild(const char* file, const rebuild_options& options, FILE* out, FILE* err) {
    replace_calls calls;
    return rebuild_tree(file, options, calls, out, err);
}
