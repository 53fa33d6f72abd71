// SPDX-License-Identifier: MIT
// The syntax of one line of the home-BBS list: CALL @ BBS.
#pragma once

#include <stdint.h>

constexpr uint32_t scan_field_max = 6;

struct scanned_entry {
    char call[scan_field_max + 1];
    char bbs[scan_field_max + 1];
};

// Changes every small letter a-z to its capital; no other byte changes.
void upper_case(char* piece);

// Scans an upper-cased, zero-terminated piece: white space, a callsign of up
// to six capitals and digits, white space, an at-sign, white space, and a
// BBS of up to six capitals, digits and underscores.  False when the piece
// has no callsign; the BBS is empty when the line gives none.
bool scan_piece(const char* piece, scanned_entry* entry);
