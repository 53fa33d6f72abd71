// SPDX-License-Identifier: MIT
// Taking the records from the file for export and rebuild.
#include "gathering.h"

#include <string.h>

#include "check_report.h"
#include "commands.h"
#include "output.h"
#include "tree_salvage.h"

namespace {

typedef unsigned long long ull;

uint64_t events(const gathered_tree& g, salvage_event event) { return g.events[int(event)]; }

// One line for each kind met, in words.
void print_kinds(const gathered_tree& g, FILE* report) {
    struct kind_line {
        salvage_event event;
        const char* one;
        const char* many;
    };
    const kind_line lines[] = {
        {salvage_event::duplicate_key, "record dropped: a kept record holds its key",
         "records dropped: kept records hold their keys"},
        {salvage_event::reached_unterminated,
         "record reached and dropped: a field without its zero (its links not followed)",
         "records reached and dropped: a field without its zero (their links not followed)"},
        {salvage_event::reached_empty_call,
         "record reached and dropped: an empty call (its links not followed)",
         "records reached and dropped: an empty call (their links not followed)"},
        {salvage_event::window_unterminated,
         "record's place that holds no sound record: a field without its zero",
         "records' places that hold no sound record: a field without its zero"},
        {salvage_event::window_empty_call,
         "record's place that holds no sound record: an empty call",
         "records' places that hold no sound record: an empty call"},
        {salvage_event::window_bad_link,
         "record's place that holds no sound record: a link that no record could hold",
         "records' places that hold no sound record: a link that no record could hold"},
        {salvage_event::fragment, "fragment dropped", "fragments dropped"},
        {salvage_event::link_negative, "link not followed: negative",
         "links not followed: negative"},
        {salvage_event::link_past_end, "link not followed: past the end of the file",
         "links not followed: past the end of the file"},
        {salvage_event::link_seen, "link not followed: to a place already visited, or into one",
         "links not followed: to a place already visited, or into one"},
        {salvage_event::link_to_end, "link not followed: to the end of the file",
         "links not followed: to the end of the file"},
        {salvage_event::link_to_fragment, "link not followed: to a fragment at the end of the file",
         "links not followed: to a fragment at the end of the file"},
    };
    for (const kind_line& line : lines) {
        uint64_t count = events(g, line.event);
        if (count != 0) {
            fprintf(report, "salvage: %s\n", counted(count, line.one, line.many).c_str());
        }
    }
}

}  // namespace

int gather_records(tree_reader& reader, const char* file, const gathering& how, FILE* report,
                   FILE* err, gathered_tree& gathered, tree_findings& findings) {
    if (how.mode == gather_mode::salvage) {
        gathered = salvage_tree(reader, how.keep_notes);
    } else {
        gathered = gather_sound_tree(reader, findings, how.checking);
    }
    if (gathered.read_failed) {
        fprintf(err, "hcbtool: %s: cannot read a record: %s\n", file, strerror(reader.error()));
        return exit_io;
    }
    if (how.mode == gather_mode::salvage) return exit_good;
    bool lost_only = findings.structure_sound() && !findings.sound();
    if (findings.sound() || (lost_only && how.mode == gather_mode::drop_unreachable)) {
        return exit_good;
    }
    print_check_report(findings, file, report);
    fflush(report);
    if (lost_only) {
        fprintf(err, "hcbtool: %s: %s no search finds: refused, nothing changed; %s\n", file,
                counted(findings.lost_records, "unreachable record holds a key that",
                        "unreachable records hold keys that")
                    .c_str(),
                how.refusal_hint);
    } else {
        fprintf(err,
                "hcbtool: %s is damaged: refused, nothing changed; --salvage takes what can be "
                "trusted\n",
                file);
    }
    return exit_refused;
}

void print_salvage_report(const gathered_tree& gathered, bool verbose, FILE* report) {
    if (verbose) {
        for (const salvage_note& note : gathered.notes) {
            fprintf(report, "%llu: %s\n", (ull)note.offset, describe_salvage_note(note).c_str());
        }
    }
    ull kept = gathered.records.size();
    fprintf(report,
            "salvage: kept %llu records (%llu reached from the root, %llu found by the scan), "
            "dropped %llu records and %llu bytes that are not records\n",
            kept, (ull)gathered.reached, kept - (ull)gathered.reached,
            (ull)gathered.dropped_records, (ull)gathered.fragment_bytes);
    print_kinds(gathered, report);
}

bool salvage_drops(const gathered_tree& gathered, uint64_t length) {
    return length >= hcb_record_size && gathered.dropped_bytes != 0;
}
