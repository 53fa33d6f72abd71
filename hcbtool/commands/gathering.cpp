// SPDX-License-Identifier: MIT
// Taking the records from the file for export and rebuild.
#include "gathering.h"

#include <string.h>

#include "commands.h"

int gather_records(tree_reader& reader, const char* file, bool salvage, FILE* report, FILE* err,
                   gathered_tree& gathered) {
    if (salvage) {
        gathered = salvage_tree(reader);
    } else {
        tree_findings findings;
        gathered = gather_sound_tree(reader, findings);
        if (!gathered.read_failed && !findings.sound()) {
            check_report(reader, file, report, err);
            fflush(report);
            fprintf(err, "hcbtool: %s is damaged: refused; --salvage takes what can be trusted\n",
                    file);
            return exit_bad;
        }
    }
    if (gathered.read_failed) {
        fprintf(err, "hcbtool: %s: cannot read a record: %s\n", file, strerror(reader.error()));
        return exit_usage;
    }
    return exit_good;
}

void print_salvage_report(const gathered_tree& gathered, FILE* report) {
    for (const salvage_note& note : gathered.notes) {
        fprintf(report, "%llu: %s\n", (unsigned long long)note.offset, note.text.c_str());
    }
    unsigned long long kept = gathered.records.size();
    fprintf(report,
            "salvage: kept %llu records (%llu reached from the root, %llu found by the scan), "
            "dropped %llu records and %llu bytes that are not records\n",
            kept, (unsigned long long)gathered.reached, kept - (unsigned long long)gathered.reached,
            (unsigned long long)gathered.dropped_records,
            (unsigned long long)gathered.fragment_bytes);
}
