// SPDX-License-Identifier: MIT
// hcbtool check: each problem and note with its record's offset, then the
// summary.
#include "check_report.h"
#include "commands.h"
#include "output.h"
#include "reading.h"
#include "tree_check.h"

namespace {

typedef unsigned long long ull;

// A fragment at the end is harmless (and a free place, when a link leads
// there); one with records behind it has put them off the 23-byte steps,
// which a rebuild puts right.
void print_fragments(const tree_findings& findings, FILE* out) {
    if (findings.fragments_behind == 1) {
        fprintf(out,
                "fragment: %s at %llu, reached by no link, with records behind it: they stand off "
                "the 23-byte steps (not harmless; a rebuild puts them back)\n",
                counted(findings.fragment_bytes_behind, "byte", "bytes").c_str(),
                (ull)findings.first_fragment_behind_at);
    } else if (findings.fragments_behind > 1) {
        fprintf(out,
                "fragments: %llu, %llu bytes in all, the first at %llu, reached by no link, with "
                "records behind them: they stand off the 23-byte steps (not harmless; a rebuild "
                "puts them back)\n",
                (ull)findings.fragments_behind, (ull)findings.fragment_bytes_behind,
                (ull)findings.first_fragment_behind_at);
    }
    uint64_t tail = findings.trailing_fragment_bytes;
    if (tail == 0) return;
    const free_place_link& free = findings.free_link;
    bool reached = free.found && free.fragment_bytes != 0;
    fprintf(out, "fragment: %s at %llu, %s (harmless)\n", counted(tail, "byte", "bytes").c_str(),
            (ull)(findings.file_length - tail),
            reached ? "the free place that the link above leads to" : "reached by no link");
}

void print_free_link(const tree_findings& findings, FILE* out) {
    const free_place_link& free = findings.free_link;
    if (!free.found) return;
    std::string where = free.fragment_bytes == 0
                            ? std::string("the end of the file")
                            : "a fragment of " + counted(free.fragment_bytes, "byte", "bytes") +
                                  " at the end of the file";
    fprintf(out,
            "note: %llu: %s link %ld leads to %s: an insertion was broken off here; the next "
            "record goes there\n",
            (ull)free.from, side_name(free.side), (long)free.link, where.c_str());
}

void print_unreachable(const tree_findings& findings, const char* file, FILE* out) {
    fprintf(out, "records: %llu reachable, %llu unreachable\n", (ull)findings.reachable_records,
            (ull)findings.unreachable_records);
    if (findings.shadowed_records != 0) {
        fprintf(out,
                "unreachable records that hold a key the tree holds: %llu (older copies; a "
                "rebuild drops them)\n",
                (ull)findings.shadowed_records);
    }
    if (findings.stopped_run_records != 0) {
        fprintf(out,
                "unreachable records: %llu left by a stopped veltrim run; the next run merges "
                "them again from the list\n",
                (ull)findings.stopped_run_records);
    }
    if (findings.lost_records != 0) {
        fprintf(out,
                "unreachable records that no search finds: %llu; 'hcbtool rebuild --salvage %s' "
                "keeps them, 'hcbtool rebuild --drop-unreachable %s' drops them\n",
                (ull)findings.lost_records, file, file);
    }
}

}  // namespace

void print_check_report(const tree_findings& findings, const char* file, FILE* out) {
    for (const tree_problem& problem : findings.problems) {
        fprintf(out, "%llu: %s\n", (ull)problem.offset, describe_problem(problem).c_str());
    }
    if (findings.problem_count > findings.problems.size()) {
        fprintf(out, "... and %llu more problems ('hcbtool check --all' lists them)\n",
                (ull)(findings.problem_count - findings.problems.size()));
    }
    for (const tree_note& note : findings.notes) {
        fprintf(out, "%llu: %s\n", (ull)note.offset, describe_note(note).c_str());
    }
    if (findings.note_count > findings.notes.size()) {
        fprintf(out, "... and %llu more notes ('hcbtool check --all' lists them)\n",
                (ull)(findings.note_count - findings.notes.size()));
    }
    print_unreachable(findings, file, out);
    print_fragments(findings, out);
    print_free_link(findings, out);
    if (findings.sound()) {
        fprintf(out, "sound\n");
    } else {
        fprintf(out, "damaged: %s\n",
                counted(findings.problem_count, "problem", "problems").c_str());
    }
}

int run_check(const char* file, const report_options& options, FILE* out, FILE* err) {
    tree_reading reading;
    int code = open_for_reading(reading, file, err);
    if (code != exit_good) return code;
    check_options checking;
    checking.keep_all = options.all;
    checking.stopped_run_from = reading.journal.stopped_run_from;
    if (options.json) {
        tree_stats stats = gather_stats(reading.reader, checking);
        print_json_report(stats, reading.journal, file, out);
        if (stats.findings.read_failed)
            return walk_exit_code(stats.findings, reading.reader, file, err);
        return stats.findings.sound() ? exit_good : exit_problems;
    }
    tree_findings findings = check_tree(reading.reader, nullptr, checking);
    print_check_report(findings, file, out);
    if (findings.read_failed) return walk_exit_code(findings, reading.reader, file, err);
    return findings.sound() ? exit_good : exit_problems;
}
