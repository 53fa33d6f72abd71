// Turns the text of a record field into something safe to print on one line.
#pragma once

#include <string>

// Bytes up to the first zero; printable ASCII other than space and backslash
// stays as it is, every other byte becomes \xNN.
std::string printable_text(const char* text);
