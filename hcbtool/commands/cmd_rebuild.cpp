// SPDX-License-Identifier: MIT
// hcbtool rebuild: the file rewritten as a balanced tree of its records,
// put in place in one step under veltrim's locks.  The file replaced is the
// one the path resolves to, in the directory that really holds it, so that
// a symlink stays a symlink to the new tree.
#include <errno.h>
#include <string.h>

#include "balanced_tree.h"
#include "commands.h"
#include "gathering.h"
#include "output.h"
#include "replace_host.h"
#include "tree_replace.h"

namespace {

int refused(const char* file, const replace_outcome& outcome, FILE* err) {
    std::string what = outcome.beside.empty() ? "it" : outcome.beside;
    switch (outcome.status) {
        case replace_status::in_use:
            fprintf(err,
                    "hcbtool: %s is in use (a veltrim run or a rebuild holds it): not rebuilt\n",
                    file);
            break;
        case replace_status::not_regular:
            fprintf(err, "hcbtool: %s is not a regular file\n", file);
            break;
        case replace_status::read_only:
            fprintf(err, "hcbtool: %s: cannot %s %s: %s; read-only, nothing changed\n", file,
                    outcome.step, what.c_str(), strerror(outcome.error));
            break;
        case replace_status::not_synced:
            fprintf(err, "hcbtool: %s: rebuilt, but cannot %s it: %s\n", file, outcome.step,
                    strerror(outcome.error));
            return exit_rebuilt_unreported;
        default:
            fprintf(err, "hcbtool: %s: cannot %s %s: %s; nothing changed\n", file, outcome.step,
                    what.c_str(), strerror(outcome.error));
            break;
    }
    return exit_usage;
}

int hard_linked(const char* file, unsigned long links, FILE* err) {
    fprintf(err,
            "hcbtool: %s has %lu names (hard links); a rebuild would leave the others on the old "
            "tree: not rebuilt\n",
            file, links);
    return exit_usage;
}

double average(uint64_t sum, uint64_t records) {
    return records == 0 ? 0.0 : double(sum) / double(records);
}

void print_report(const gathered_tree& gathered, uint64_t bytes_before, uint64_t bytes_after,
                  FILE* out) {
    uint64_t kept = gathered.records.size();
    fprintf(out, "records: %llu kept, %llu dropped\n", (unsigned long long)kept,
            (unsigned long long)gathered.dropped_records);
    fprintf(out, "depth before: average %.2f, maximum %u\n",
            average(gathered.depth_sum, gathered.reached), gathered.max_depth);
    fprintf(out, "depth after: average %.2f, maximum %u\n", average(balanced_depth_sum(kept), kept),
            balanced_max_depth(kept));
    fprintf(out, "bytes: %llu before, %llu after (%llu dropped)\n",
            (unsigned long long)bytes_before, (unsigned long long)bytes_after,
            (unsigned long long)gathered.dropped_bytes);
}

// Whether every byte written to out so far got there.
bool flushed(FILE* out) { return fflush(out) == 0 && !ferror(out); }

// root ignores a read-only file; every other user is told before anything
// changes.
bool file_writable(const char* file, replace_outcome& outcome) {
    if (may_write(file)) return true;
    outcome = replace_failure(replace_status::read_only, "write");
    return false;
}

// Reads the tree's records; the file is closed again on return, so that
// it can be replaced (Windows refuses to move a file over an open one).
int read_tree(const char* file, bool salvage, FILE* out, FILE* err, gathered_tree& gathered,
              uint64_t& bytes_before) {
    tree_reader reader;
    if (!open_tree(reader, file, err)) return exit_usage;
    bytes_before = reader.length();
    return gather_records(reader, file, salvage, out, err, gathered);
}

}  // namespace

int rebuild_tree(const char* file, bool salvage, replace_calls& calls, FILE* out, FILE* err) {
    {
        // A file that cannot be read as a tree is refused before the lock;
        // veltrim's journal is looked for under it (a run holds both).
        tree_reader probe;
        if (!open_tree_file(probe, file, err)) return exit_usage;
    }
    tree_lock lock(file, lock_mode::exclusive, calls);
    if (lock.outcome().status != replace_status::done) return refused(file, lock.outcome(), err);
    if (refused_for_pending_log(file, err)) return exit_usage;
    if (lock.links() > 1) return hard_linked(file, lock.links(), err);
    const char* real = lock.real_path().c_str();
    replace_outcome outcome = remove_leftover(real, calls);
    if (outcome.status != replace_status::done) return refused(file, outcome, err);
    if (!file_writable(real, outcome)) return refused(file, outcome, err);

    gathered_tree gathered;
    uint64_t bytes_before = 0;
    int code = read_tree(real, salvage, out, err, gathered, bytes_before);
    if (code != exit_good) return code;
    std::vector<uint8_t> bytes = balanced_tree_bytes(gathered.records);
    // The report goes out before the tree is replaced, so that a report
    // that cannot be written leaves the file as it was.
    if (salvage) print_salvage_report(gathered, out);
    print_report(gathered, bytes_before, bytes.size(), out);
    if (!flushed(out)) {
        fprintf(err, "hcbtool: standard output: %s; nothing changed\n", strerror(errno));
        return exit_usage;
    }
    lock.before_rename();
    outcome = replace_file(real, lock.directory(), bytes, lock.mode(), calls);
    if (outcome.status != replace_status::done) return refused(file, outcome, err);
    fprintf(out, "rebuilt\n");
    if (!flushed(out)) {
        fprintf(err, "hcbtool: standard output: %s; the tree was rebuilt all the same\n",
                strerror(errno));
        return exit_rebuilt_unreported;
    }
    return exit_good;
}

int run_rebuild(const char* file, bool salvage, FILE* out, FILE* err) {
    replace_calls calls;
    return rebuild_tree(file, salvage, calls, out, err);
}
