// Console output with the text-mode line-end rule applied here, once.
#include "console.h"

#include "platform.h"

void print(const char* text) {
    const char* run = text;
    uint32_t length = 0;
    for (const char* c = text; *c != 0; ++c) {
        if (*c == '\n') {
            platform::console_write(run, length);
            platform::console_write("\r\n", 2);
            run = c + 1;
            length = 0;
        } else {
            ++length;
        }
    }
    platform::console_write(run, length);
}

void print_line(const char* text) {
    print(text);
    print("\n");
}

void print_number(uint32_t value) {
    char digits[10];
    uint32_t count = 0;
    do {
        digits[sizeof digits - 1 - count] = char('0' + value % 10);
        value /= 10;
        ++count;
    } while (value != 0);
    platform::console_write(digits + sizeof digits - count, count);
}
