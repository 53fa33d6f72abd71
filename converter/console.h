// SPDX-License-Identifier: MIT
// Console output in text mode: every LF goes out as CR LF, a CR alone stays
// a CR, so that every platform prints the same bytes.  Text is gathered in
// the layer's buffer (platform::console_buffer) and goes out when it is
// full and at flush_console(), which each layer calls before a key is read
// and at every end of the process.
#pragma once

#include <stdint.h>

// Prints the text exactly, with nothing added.
void print(const char* text);

// Prints the text followed by one line end.
void print_line(const char* text);

// Prints an unsigned number as plain decimal digits.
void print_number(uint32_t value);

// Prints a progress text: before, the count in decimal, after, exactly (a
// progress text holds no LF); of before and after, 16 characters at most
// are printed.
void print_progress(const char* before, uint32_t count, const char* after);

// Ends the line when the last text written left it open (a progress text
// without a CR at its end), so that what follows starts a line of its own.
void end_open_line();

// Hands the text gathered so far to the layer (platform::console_write).
void flush_console();
