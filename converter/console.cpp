// SPDX-License-Identifier: MIT
// Console output with the text-mode line-end rule applied here, once, and
// gathered in the layer's buffer so that the layer writes it out in few
// calls.
#include "console.h"

#include "io_sizes.h"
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

// The digits of the last progress count.  Each count is nearly always the
// one before it and one more, so it is counted on in these digits instead
// of being divided out again: a progress text is printed for every piece
// of every phase, and its digits took a quarter of the passes' time.
char count_digits[10] = {'0'};
unsigned count_length = 1;
uint32_t last_count = 0;

void count_to(uint32_t count) {
    bool next = count == last_count + 1 && count != 0;
    last_count = count;
    unsigned at = count_length;
    while (next && at > 0 && count_digits[at - 1] == '9') count_digits[--at] = '0';
    if (!next || at == 0) {
        // A count out of turn, or one digit more (from all nines, never ten).
        count_length = decimal(count, count_digits);
    } else {
        ++count_digits[at - 1];
    }
}

// The most a progress text holds: 16 characters before the count, its ten
// digits, and 16 after it.  The layer's buffer holds more
// (platform::console_buffer_size).
constexpr uint32_t progress_most = 16 + 10 + 16;

// Appends at most `most` characters of the text; returns the end.
char* copy_text(char* to, const char* text, unsigned most) {
    for (; most > 0 && *text != 0; --most) *to++ = *text++;
    return to;
}

}  // namespace

void print(const char* text) { put_text(text); }

void print_line(const char* text) {
    put_text(text);
    put_text("\n");
}

void print_number(uint32_t value) { put_number(value); }

void print_progress(const char* before, uint32_t count, const char* after) {
    if (!io_sizes::whole_progress_texts) {
        for (uint32_t i = 0; before[i] != 0 && i < 16; ++i) put(before[i]);
        put_number(count);
        for (uint32_t i = 0; after[i] != 0 && i < 16; ++i) put(after[i]);
        return;
    }
    count_to(count);
    // The whole text at once, into room made for it.
    if (platform::console_buffer_size - gathered < progress_most) flush_console();
    char* start = platform::console_buffer + gathered;
    char* end = copy_text(start, before, 16);
    end = copy_text(end, count_digits, count_length);
    end = copy_text(end, after, 16);
    gathered += uint32_t(end - start);
    line_open = end[-1] != '\r' && end[-1] != '\n';
}

void flush_console() {
    uint32_t count = gathered;
    gathered = 0;
    if (count > 0) platform::console_write(platform::console_buffer, count);
}

void end_open_line() {
    if (line_open) print("\n");
}
