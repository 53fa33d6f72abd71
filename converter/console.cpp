// Console output with the text-mode line-end rule applied here, once.
#include "console.h"

#include "platform.h"

namespace {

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
        uint32_t count = 0;
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) put(digits[--count]);
    }

private:
    void put(char c) {
        if (used_ == sizeof text_) flush();
        text_[used_++] = c;
    }

    void flush() {
        if (used_ > 0) platform::console_write(text_, used_);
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
    char digits[10];
    uint32_t length = 0;
    do {
        digits[length++] = char('0' + count % 10);
        count /= 10;
    } while (count != 0);
    while (length > 0) text[used++] = digits[--length];
    for (const char* c = after; *c != 0 && used < sizeof text; ++c) text[used++] = *c;
    platform::console_write(text, used);
}
