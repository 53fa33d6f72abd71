// hcbtool rebuild: the file rewritten as a balanced tree of its records,
// put in place in one step under veltrim's lock.
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "balanced_tree.h"
#include "commands.h"
#include "gathering.h"
#include "output.h"
#include "tree_replace.h"

namespace {

int refused(const char* file, const replace_outcome& outcome, FILE* err) {
    switch (outcome.status) {
        case replace_status::in_use:
            fprintf(err, "hcbtool: %s is in use (a veltrim run holds its directory): not rebuilt\n",
                    file);
            break;
        case replace_status::read_only:
            fprintf(err, "hcbtool: %s: cannot %s it: %s; read-only, nothing changed\n", file,
                    outcome.step, strerror(outcome.error));
            break;
        case replace_status::not_synced:
            fprintf(err, "hcbtool: %s: rebuilt, but cannot %s it: %s\n", file, outcome.step,
                    strerror(outcome.error));
            break;
        default:
            fprintf(err, "hcbtool: %s: cannot %s it: %s; nothing changed\n", file, outcome.step,
                    strerror(outcome.error));
            break;
    }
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
    fprintf(out, "rebuilt\n");
}

// root ignores a read-only file; every other user is told before anything
// changes.
bool file_writable(const char* file, replace_outcome& outcome) {
    if (access(file, W_OK) == 0) return true;
    outcome.status = replace_status::read_only;
    outcome.error = errno;
    outcome.step = "write";
    return false;
}

}  // namespace

// Reads the tree's records; the file is closed again on return, so that
// it can be replaced (Windows refuses to move a file over an open one).
int read_tree(const char* file, bool salvage, FILE* out, FILE* err, gathered_tree& gathered,
              uint64_t& bytes_before) {
    tree_reader reader;
    if (!open_tree(reader, file, err)) return exit_usage;
    bytes_before = reader.length();
    return gather_records(reader, file, salvage, out, err, gathered);
}

int rebuild_tree(const char* file, bool salvage, replace_calls& calls, FILE* out, FILE* err) {
    {
        // A file that cannot be read as a tree is refused before the lock.
        tree_reader probe;
        if (!open_tree(probe, file, err)) return exit_usage;
    }
    directory_lock lock(file, calls);
    if (lock.outcome().status != replace_status::done) return refused(file, lock.outcome(), err);
    replace_outcome outcome = remove_leftover(file, calls);
    if (outcome.status != replace_status::done) return refused(file, outcome, err);
    if (!file_writable(file, outcome)) return refused(file, outcome, err);

    gathered_tree gathered;
    uint64_t bytes_before = 0;
    int code = read_tree(file, salvage, out, err, gathered, bytes_before);
    if (code != exit_good) return code;
    std::vector<uint8_t> bytes = balanced_tree_bytes(gathered.records);
    struct stat facts;
    if (stat(file, &facts) != 0) {
        fprintf(err, "hcbtool: %s: %s\n", file, strerror(errno));
        return exit_usage;
    }
    outcome = replace_file(file, lock.directory(), bytes, facts.st_mode & 07777, calls);
    if (outcome.status != replace_status::done) return refused(file, outcome, err);
    if (salvage) print_salvage_report(gathered, out);
    print_report(gathered, bytes_before, bytes.size(), out);
    return exit_good;
}

int run_rebuild(const char* file, bool salvage, FILE* out, FILE* err) {
    replace_calls calls;
    return rebuild_tree(file, salvage, calls, out, err);
}
