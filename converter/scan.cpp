// SPDX-License-Identifier: MIT
// Scanning a piece of the list for its callsign and BBS.
#include "scan.h"

#include "kept_text.h"

namespace {

bool is_call_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool is_bbs_char(char c) { return is_call_char(c) || c == '_'; }

const char* skip_white_space(const char* c) {
    while (is_white_space(*c)) ++c;
    return c;
}

// Copies the run of characters that pass the test, at most six, with a
// terminating zero; returns the first character not taken.
const char* take_run(const char* c, bool (*allowed)(char), char* field) {
    uint32_t length = 0;
    while (length < scan_field_max && allowed(c[length])) {
        field[length] = c[length];
        ++length;
    }
    field[length] = 0;
    return c + length;
}

}  // namespace

void upper_case(char* piece) {
    for (char* c = piece; *c != 0; ++c) {
        if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
    }
}

bool scan_piece(const char* piece, scanned_entry* entry) {
    entry->bbs[0] = 0;
    const char* c = take_run(skip_white_space(piece), is_call_char, entry->call);
    if (entry->call[0] == 0) return false;
    c = skip_white_space(c);
    if (*c != '@') return true;
    take_run(skip_white_space(c + 1), is_bbs_char, entry->bbs);
    return true;
}
