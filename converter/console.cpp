// SPDX-License-Identifier: MIT
// Console output with the text-mode line-end rule applied here, once, and
// gathered in the layer's buffer so that the layer writes it out in few
// calls.
#include "console.h"

#include "platform.h"

namespace {

// How much of the layer's buffer holds text not yet written out.
uint32_t gathered = 0;

// Whether the last text written left the cursor inside a line: a progress
// text without a CR at its end does.
bool line_open = false;

void put(char c) {
    if (gathered == platform::console_buffer_size) flush_console();
    platform::console_buffer[gathered++] = c;
    line_open = c != '\r' && c != '\n';
}

// The text with every LF made CR LF.
void put_text(const char* text) {
    for (const char* c = text; *c != 0; ++c) {
        if (*c == '\n') put('\r');
        put(*c);
    }
}

// Writes the decimal digits of value to out; returns how many.
uint32_t decimal(uint32_t value, char* out) {
    char reversed[10];
    uint32_t count = 0;
    do {
        reversed[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (uint32_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
    return count;
}

void put_number(uint32_t value) {
    char digits[10];
    uint32_t count = decimal(value, digits);
    for (uint32_t i = 0; i < count; ++i) put(digits[i]);
}

}  // namespace

void print(const char* text) { put_text(text); }

void print_line(const char* text) {
    put_text(text);
    put_text("\n");
}

void print_number(uint32_t value) { put_number(value); }

void print_progress(const char* before, uint32_t count, const char* after) {
    for (uint32_t i = 0; before[i] != 0 && i < 16; ++i) put(before[i]);
    put_number(count);
    for (uint32_t i = 0; after[i] != 0 && i < 16; ++i) put(after[i]);
}

void flush_console() {
    uint32_t count = gathered;
    gathered = 0;
    if (count > 0) platform::console_write(platform::console_buffer, count);
}

void end_open_line() {
    if (line_open) print("\n");
}
