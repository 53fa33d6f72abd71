// Splitting the PSP command tail (length byte, text, CR) into words, the
// way DOS C programs have always received their arguments.
#include "command_tail.h"

#include <stdint.h>

extern "C" char dos_command_tail[0x80];

namespace {

char word_text[0x80];

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

int command_words(const char** words, int max_words) {
    uint32_t length = uint8_t(dos_command_tail[0]);
    if (length > 0x7E) length = 0x7E;
    const char* in = dos_command_tail + 1;
    const char* end = in + length;
    char* out = word_text;
    int count = 0;
    for (;;) {
        while (in < end && is_blank(*in)) ++in;
        if (in == end || *in == '\r' || count == max_words) break;
        words[count++] = out;
        bool quoted = false;
        while (in < end && *in != '\r' && (quoted || !is_blank(*in))) {
            if (*in == '"') {
                quoted = !quoted;
            } else {
                *out++ = *in;
            }
            ++in;
        }
        *out++ = 0;
    }
    return count;
}
