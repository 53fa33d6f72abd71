// SPDX-License-Identifier: MIT
// The kept text of a piece.
#include "kept_text.h"

bool is_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

uint32_t kept_text(const char* piece, const char** start) {
    while (is_white_space(*piece)) ++piece;
    *start = piece;
    uint32_t length = 0;
    while (piece[length] != 0 && piece[length] != '\r' && piece[length] != '\n') {
        ++length;
    }
    return length;
}
