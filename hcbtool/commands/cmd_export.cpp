// SPDX-License-Identifier: MIT
// hcbtool export: the tree as a home-BBS list that veltrim reads back.
// Every line written gives back its call and BBS (letter case aside) when
// veltrim scans it; a record whose line would not is left out, and every
// byte that the list cannot carry is named on standard error.
#include <string.h>

#include "commands.h"
#include "gathering.h"
#include "hcb_record.h"
#include "output.h"
#include "reading.h"

namespace {

bool capital_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

char capital(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string upper(const char* text) {
    std::string made;
    for (; *text != 0; ++text) made += capital(*text);
    return made;
}

// The line as written, without its CR LF.
std::string line_of(const kept_record& record) {
    std::string line = record.call();
    line += record.bbs()[0] == 0 ? " @" : std::string(" @ ") + record.bbs();
    return line;
}

struct scanned {
    std::string call, bbs;
};

// What veltrim takes from the line: text-mode reading (a CR dropped, an LF
// ending the line, 0x1A ending the file), capitals, then its scan of a
// call, an at-sign and a BBS.
scanned scan_back(const std::string& line) {
    std::string text;
    for (char c : line) {
        if (c == '\n' || c == 0x1A) break;
        if (c != '\r') text += capital(c);
    }
    scanned got;
    size_t i = 0;
    while (i < text.size() && white(text[i])) ++i;
    while (i < text.size() && got.call.size() < 6 && capital_or_digit(text[i]))
        got.call += text[i++];
    while (i < text.size() && white(text[i])) ++i;
    if (got.call.empty() || i >= text.size() || text[i] != '@') return got;
    ++i;
    while (i < text.size() && white(text[i])) ++i;
    while (i < text.size() && got.bbs.size() < 6 && (capital_or_digit(text[i]) || text[i] == '_')) {
        got.bbs += text[i++];
    }
    return got;
}

bool reads_back(const kept_record& record) {
    scanned got = scan_back(line_of(record));
    return got.call == upper(record.call()) && got.bbs == upper(record.bbs());
}

bool has_small_letters(const char* text) {
    for (; *text != 0; ++text) {
        if (*text >= 'a' && *text <= 'z') return true;
    }
    return false;
}

// Whether a field holds bytes other than zero behind its terminating zero.
bool filled_behind(const kept_record& record, uint32_t field_at) {
    const uint8_t* field = record.bytes + field_at;
    uint32_t end = uint32_t(strlen(reinterpret_cast<const char*>(field)));
    for (uint32_t i = end; i < hcb_field_size; ++i) {
        if (field[i] != 0) return true;
    }
    return false;
}

void note(const kept_record& record, const char* what, FILE* err) {
    fprintf(err, "%llu: %s @ %s: %s\n", (unsigned long long)record.offset,
            printable_text(record.call()).c_str(), printable_text(record.bbs()).c_str(), what);
}

void name_what_does_not_travel(const kept_record& record, FILE* err) {
    if (record.status() != 0) {
        fprintf(err, "%llu: %s: status %u is not in the list\n", (unsigned long long)record.offset,
                printable_text(record.call()).c_str(), unsigned(record.status()));
    }
    if (filled_behind(record, hcb_call_at)) {
        note(record, "bytes behind the call's zero are not in the list", err);
    }
    if (filled_behind(record, hcb_bbs_at)) {
        note(record, "bytes behind the BBS's zero are not in the list", err);
    }
}

// false when the record is left out of the list.
bool check_line(const kept_record& record, FILE* err) {
    if (!reads_back(record)) {
        scanned got = scan_back(line_of(record));
        std::string as = got.call.empty() ? std::string("no entry at all")
                                          : got.call + (got.bbs.empty() ? " @" : " @ " + got.bbs);
        note(record, ("left out: veltrim would read its line back as " + as).c_str(), err);
        return false;
    }
    if (has_small_letters(record.call()) || has_small_letters(record.bbs())) {
        note(record, "veltrim reads these fields back otherwise", err);
    }
    return true;
}

void write_line(const kept_record& record, FILE* out) {
    std::string line = line_of(record) + "\r\n";
    fwrite(line.data(), 1, line.size(), out);
}

}  // namespace

int run_export(const char* file, bool salvage, bool verbose, FILE* out, FILE* err) {
    tree_reading reading;
    int code = open_for_reading(reading, file, err);
    if (code != exit_good) return code;
    tree_reader& reader = reading.reader;
    gathering how;
    how.mode = salvage ? gather_mode::salvage : gather_mode::sound_tree;
    how.keep_notes = verbose;
    how.checking.stopped_run_from = reading.journal.stopped_run_from;
    how.refusal_hint = "--salvage lists them";
    gathered_tree gathered;
    tree_findings findings;
    code = gather_records(reader, file, how, err, err, gathered, findings);
    if (code != exit_good) return code;
    if (salvage) print_salvage_report(gathered, verbose, err);
    for (const kept_record& record : gathered.records) {
        name_what_does_not_travel(record, err);
        if (check_line(record, err)) write_line(record, out);
    }
    return salvage && salvage_drops(gathered, reader.length()) ? exit_dropped : exit_good;
}
