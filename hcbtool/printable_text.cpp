// Escaping of field text for output.
#include "printable_text.h"

#include <stdio.h>

std::string printable_text(const char* text) {
    std::string shown;
    for (size_t i = 0; text[i] != 0; ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte > ' ' && byte < 0x7F && byte != '\\') {
            shown += char(byte);
            continue;
        }
        char escape[5];
        snprintf(escape, sizeof escape, "\\x%02X", byte);
        shown += escape;
    }
    return shown;
}
