// SPDX-License-Identifier: MIT
// hcbtool check: each problem with its record's offset, then the summary.
#include "commands.h"
#include "output.h"
#include "reading.h"
#include "tree_check.h"

namespace {

class problem_printer : public tree_listener {
public:
    explicit problem_printer(FILE* stream) : out(stream) {}

    void on_problem(const tree_problem& problem) override {
        fprintf(out, "%llu: %s\n", (unsigned long long)problem.offset,
                describe_problem(problem).c_str());
    }

private:
    FILE* out;
};

// A fragment at the end is harmless; one with records behind it has put
// them off the 23-byte steps, which a rebuild puts right.
void print_fragments(const tree_findings& findings, FILE* out) {
    uint64_t at_end = findings.fragments - findings.fragments_behind;
    if (findings.fragments_behind == 1) {
        fprintf(out,
                "fragment: %llu bytes at %llu, reached by no link, with records behind it: they "
                "stand off the 23-byte steps (not harmless; a rebuild puts them back)\n",
                (unsigned long long)findings.fragment_bytes_behind,
                (unsigned long long)findings.first_fragment_behind_at);
    } else if (findings.fragments_behind > 1) {
        fprintf(out,
                "fragments: %llu, %llu bytes in all, the first at %llu, reached by no link, with "
                "records behind them: they stand off the 23-byte steps (not harmless; a rebuild "
                "puts them back)\n",
                (unsigned long long)findings.fragments_behind,
                (unsigned long long)findings.fragment_bytes_behind,
                (unsigned long long)findings.first_fragment_behind_at);
    }
    if (at_end == 0) return;
    uint64_t tail = findings.fragment_bytes - findings.fragment_bytes_behind;
    fprintf(out, "fragment: %llu bytes at %llu, reached by no link (harmless)\n",
            (unsigned long long)tail, (unsigned long long)(findings.file_length - tail));
}

void print_link_to_end(const tree_findings& findings, FILE* out) {
    if (!findings.link_to_end) return;
    fprintf(out,
            "warning: %llu: %s link %llu leads to the end of the file: an insertion was broken "
            "off there, and the next record appended would hang under two parents\n",
            (unsigned long long)findings.link_to_end_from, side_name(findings.link_to_end_side),
            (unsigned long long)findings.file_length);
}

void print_summary(const tree_findings& findings, FILE* out) {
    fprintf(out, "records: %llu reachable, %llu unreachable\n",
            (unsigned long long)findings.reachable_records,
            (unsigned long long)findings.unreachable_records);
    print_fragments(findings, out);
    print_link_to_end(findings, out);
    if (findings.sound()) {
        fprintf(out, "sound\n");
    } else {
        fprintf(out, "damaged: %llu problem%s\n", (unsigned long long)findings.problem_count,
                findings.problem_count == 1 ? "" : "s");
    }
}

}  // namespace

int check_report(tree_reader& reader, const char* file, FILE* out, FILE* err) {
    problem_printer printer(out);
    tree_findings findings = check_tree(reader, &printer);
    print_summary(findings, out);
    if (findings.read_failed) return walk_exit_code(findings, reader, file, err);
    return findings.sound() ? exit_good : exit_bad;
}

int run_check(const char* file, FILE* out, FILE* err) {
    tree_reading reading;
    if (!open_for_reading(reading, file, err)) return exit_usage;
    return check_report(reading.reader, file, out, err);
}
