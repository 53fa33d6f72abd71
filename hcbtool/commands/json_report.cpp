// SPDX-License-Identifier: MIT
// check --json and stats --json: one object on one line.  Every text is in
// the \xNN form of list (printable ASCII stays, every other byte, a space
// and a backslash become \xNN), then quoted as JSON strings are, so that
// the whole object is ASCII.
#include <math.h>

#include <string>

#include "check_report.h"
#include "output.h"

namespace {

// Writes the findings, depth figures and journal verdict of a tree as one JSON object.
// print_json_report builds the whole text in one string, in a fixed order of members, and hands it
// to out with a single call at the end. Problems and notes go through problem_object and
// note_object, which take their wording from describe_problem and describe_note. Raw text, such as
// a key or the file's name, has to pass through text_of; quoted alone suits text that is already
// printable.
typedef unsigned long long ull;

// Escapes the quote and the backslash and nothing else, so the text must hold no control
// characters.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Escapes first and quotes second: a space becomes \x20 and then \\x20 in the JSON. The other way
// round, the backslashes that quoted adds would themselves turn into \x5C.
std::string text_of(const char* text) { return quoted(printable_text(text)); }

std::string problem_object(const tree_problem& p) {
    std::string o = "{\"offset\":" + std::to_string(p.offset) + ",\"kind\":\"" +
                    problem_kind_name(p.kind) + "\"";
    if (p.side != link_side::none) {
        o += ",\"side\":\"" + std::string(side_name(p.side)) +
             "\",\"link\":" + std::to_string(p.link);
    }
    // Zero is a real offset, so these kinds show other even when it is 0, as for a cycle back to
    // the record at 0. For the remaining kinds a 0 is left out.
    if (p.other != 0 || p.kind == problem_kind::cycle || p.kind == problem_kind::link_into_record ||
        p.kind == problem_kind::duplicate_key || p.kind == problem_kind::key_not_larger ||
        p.kind == problem_kind::key_not_smaller) {
        o += ",\"other\":" + std::to_string(p.other);
    }
    if (p.key[0] != 0) o += ",\"key\":" + text_of(p.key);
    if (p.other_key[0] != 0) o += ",\"other_key\":" + text_of(p.other_key);
    // describe_problem has already escaped the keys; text_of here would also turn the spaces
    // between its words into \x20.
    return o + ",\"text\":" + quoted(describe_problem(p)) + "}";
}

std::string note_object(const tree_note& n) {
    return "{\"offset\":" + std::to_string(n.offset) + ",\"kind\":\"" + note_kind_name(n.kind) +
           "\",\"text\":" + quoted(describe_note(n)) + "}";
}

const char* journal_name(journal_meaning meaning) {
    switch (meaning) {
        case journal_meaning::none:
            break;
        case journal_meaning::pending:
            return "pending";
        case journal_meaning::foreign:
            return "foreign";
        case journal_meaning::holds_no_writes:
            return "holds_no_writes";
        case journal_meaning::unreadable:
            return "unreadable";
        case journal_meaning::not_a_journal:
            return "not_a_journal";
    }
    return "none";
}

std::string fixed(double value) {
    char text[64];
    snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

void print_json_report(const tree_stats& stats, const journal_verdict& journal, const char* file,
                       FILE* out) {
    const tree_findings& f = stats.findings;
    std::string o = "{\"file\":" + text_of(file) + ",\"length\":" + std::to_string(f.file_length) +
                    ",\"sound\":" + (f.sound() ? "true" : "false") + ",\"journal\":\"" +
                    journal_name(journal.meaning) + "\"";
    o += ",\"records\":{\"reachable\":" + std::to_string(f.reachable_records) +
         ",\"unreachable\":" + std::to_string(f.unreachable_records) +
         ",\"shadowed\":" + std::to_string(f.shadowed_records) +
         ",\"lost\":" + std::to_string(f.lost_records) +
         ",\"left_by_stopped_run\":" + std::to_string(f.stopped_run_records) + "}";
    o += ",\"fragments\":{\"count\":" + std::to_string(f.fragments) +
         ",\"bytes\":" + std::to_string(f.fragment_bytes) +
         ",\"trailing_bytes\":" + std::to_string(f.trailing_fragment_bytes) +
         ",\"with_records_behind\":" + std::to_string(f.fragments_behind) +
         ",\"bytes_with_records_behind\":" + std::to_string(f.fragment_bytes_behind) + "}";
    if (f.free_link.found) {
        o += ",\"free_link\":{\"record\":" + std::to_string(f.free_link.from) + ",\"side\":\"" +
             side_name(f.free_link.side) + "\",\"link\":" + std::to_string(f.free_link.link) +
             ",\"fragment_bytes\":" + std::to_string(f.free_link.fragment_bytes) + "}";
    } else {
        o += ",\"free_link\":null";
    }
    // log2(0) is minus infinity, which JSON cannot hold as a number, so a tree with no reachable
    // records gives 0.00; 1000 records give 9.97.
    double log2_records = f.reachable_records == 0 ? 0.0 : log2(double(f.reachable_records));
    o += ",\"depth\":{\"average\":" + fixed(stats.average_depth()) +
         ",\"maximum\":" + std::to_string(stats.max_depth()) +
         ",\"log2_records\":" + fixed(log2_records) + "}";
    o += ",\"histogram\":[";
    for (size_t i = 0; i < stats.records_at_depth.size(); ++i) {
        if (i != 0) o += ",";
        // Depths count from 1, so the element at index 0 is written as depth 1.
        o += "{\"depth\":" + std::to_string(i + 1) +
             ",\"records\":" + std::to_string(stats.records_at_depth[i]) + "}";
    }
    // total is the full count, while listed holds the problems that were kept, so the two can
    // differ.
    o += "],\"problems\":{\"total\":" + std::to_string(f.problem_count) + ",\"listed\":[";
    for (size_t i = 0; i < f.problems.size(); ++i) {
        o += (i != 0 ? "," : "") + problem_object(f.problems[i]);
    }
    o += "]},\"notes\":{\"total\":" + std::to_string(f.note_count) + ",\"listed\":[";
    for (size_t i = 0; i < f.notes.size(); ++i) o += (i != 0 ? "," : "") + note_object(f.notes[i]);
    o += "]}}\n";
    fputs(o.c_str(), out);
}
