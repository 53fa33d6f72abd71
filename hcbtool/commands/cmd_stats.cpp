// SPDX-License-Identifier: MIT
// hcbtool stats: records, file length, depth against log2 of the record
// count, and a histogram of depths.
#include <math.h>

#include "check_report.h"
#include "commands.h"
#include "output.h"
#include "reading.h"
#include "tree_stats.h"

namespace {

typedef unsigned long long ull;

constexpr uint32_t histogram_rows = 20;
constexpr uint64_t bar_width = 40;

std::string bar(uint64_t records, uint64_t widest) {
    uint64_t length = records * bar_width / widest;
    if (length == 0 && records != 0) length = 1;
    return std::string(size_t(length), '#');
}

void print_histogram(const tree_stats& stats, FILE* out) {
    std::vector<histogram_row> rows = depth_histogram(stats.records_at_depth, histogram_rows);
    uint64_t widest = 1;
    for (const histogram_row& row : rows) {
        if (row.records > widest) widest = row.records;
    }
    fprintf(out, "%11s %9s\n", "depth", "records");
    for (const histogram_row& row : rows) {
        std::string depths = std::to_string(row.first_depth);
        if (row.last_depth != row.first_depth) depths += "-" + std::to_string(row.last_depth);
        fprintf(out, "%11s %9llu  %s\n", depths.c_str(), (ull)row.records,
                bar(row.records, widest).c_str());
    }
}

void print_stats(const tree_stats& stats, FILE* out) {
    const tree_findings& findings = stats.findings;
    fprintf(out, "file length: %llu bytes\n", (ull)findings.file_length);
    fprintf(out, "records: %llu (%llu reachable, %llu unreachable)\n",
            (ull)(findings.reachable_records + findings.unreachable_records),
            (ull)findings.reachable_records, (ull)findings.unreachable_records);
    fprintf(out, "fragment bytes: %llu\n", (ull)findings.fragment_bytes);
    if (findings.reachable_records == 0) {
        fprintf(out, "depth: none, the tree is empty\n");
        return;
    }
    fprintf(out, "depth: average %.2f, maximum %u; log2 of %llu records: %.2f\n",
            stats.average_depth(), stats.max_depth(), (ull)findings.reachable_records,
            log2(double(findings.reachable_records)));
    print_histogram(stats, out);
}

}  // namespace

int run_stats(const char* file, const report_options& options, FILE* out, FILE* err) {
    tree_reading reading;
    int code = open_for_reading(reading, file, err);
    if (code != exit_good) return code;
    check_options checking;
    checking.keep_all = options.all;
    checking.stopped_run_from = reading.journal.stopped_run_from;
    tree_stats stats = gather_stats(reading.reader, checking);
    if (options.json) {
        print_json_report(stats, reading.journal, file, out);
    } else {
        print_stats(stats, out);
    }
    return walk_exit_code(stats.findings, reading.reader, file, err);
}
