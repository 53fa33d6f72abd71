// SPDX-License-Identifier: MIT
// What the unordering passes keep of a piece: its text from the first
// character that is not white space up to the first CR, LF or zero byte.
#pragma once

#include <stdint.h>

// White space of the list's syntax: space, TAB, LF, VT, FF and CR.  Bytes
// 0x80 to 0xFF are never white space.
bool is_white_space(char c);

// Finds the kept text of a zero-terminated piece.  Returns its length (0
// when the piece has none) and sets *start to its first character.
uint32_t kept_text(const char* piece, const char** start);
