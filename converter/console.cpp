// Console output with the text-mode line-end rule applied here, once.
#include "console.h"

#include "platform.h"

namespace {

// Whether the last text written left the cursor inside a line: a progress
// text without a CR at its end does.
bool line_open = false;

void write_out(const char* bytes, uint32_t count) {
    if (count == 0) return;
    platform::console_write(bytes, count);
    char last = bytes[count - 1];
    line_open = last != '\r' && last != '\n';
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

// Collects text with every LF made CR LF, and hands it to the platform in
// as few writes as it can.
class console_text {
public:
    ~console_text() { flush(); }

    void add(const char* text) {
        for (const char* c = text; *c != 0; ++c) {
            if (*c == '\n') put('\r');
            put(*c);
        }
    }

    void add_number(uint32_t value) {
        char digits[10];
        uint32_t count = decimal(value, digits);
        for (uint32_t i = 0; i < count; ++i) put(digits[i]);
    }

private:
    void put(char c) {
        if (used_ == sizeof text_) flush();
        text_[used_++] = c;
    }

    void flush() {
        write_out(text_, used_);
        used_ = 0;
    }

    char text_[64];
    uint32_t used_ = 0;
};

}  // namespace

void print(const char* text) {
    console_text out;
    out.add(text);
}

void print_line(const char* text) {
    console_text out;
    out.add(text);
    out.add("\n");
}

void print_number(uint32_t value) {
    console_text out;
    out.add_number(value);
}

// A progress text is short and printed for every piece: it is put together
// in one small buffer and written at once.
void print_progress(const char* before, uint32_t count, const char* after) {
    char text[48];
    uint32_t used = 0;
    for (const char* c = before; *c != 0 && used < 16; ++c) text[used++] = *c;
    used += decimal(count, text + used);
    for (const char* c = after; *c != 0 && used < sizeof text; ++c) text[used++] = *c;
    write_out(text, used);
}

void end_open_line() {
    if (line_open) print("\n");
}
