// The converter's console on DOS.  Output goes to handle 1 with 40h, which
// moves bytes unchanged (the converter adds the CR before each LF itself);
// it is gathered up to the end of each line or progress text.  A key comes
// from the console with 07h (no echo, no Enter, Ctrl-C an ordinary key,
// an extended key as 0 and its code); redirected input is read with 3Fh,
// which reports its end, where 07h would repeat the last byte forever.
#include "platform.h"

#include "dos_files.h"
#include "dos_layer.h"

namespace {

constexpr int standard_input = 0;
constexpr int standard_output = 1;

char pending[128];
uint32_t pending_count = 0;

enum class input_kind : uint8_t { unknown, console, redirected };
input_kind input = input_kind::unknown;

}  // namespace

void dos_layer::flush_console() {
    if (pending_count > 0) dos::write_file(standard_output, pending, uint16_t(pending_count));
    pending_count = 0;
}

void platform::console_write(const char* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        pending[pending_count++] = bytes[i];
        char c = bytes[i];
        if (c == '\r' || c == '\n' || pending_count == sizeof pending) {
            dos_layer::flush_console();
        }
    }
}

int platform::read_key() {
    dos_layer::flush_console();
    if (input == input_kind::unknown) {
        input = dos::is_console_input(standard_input) ? input_kind::console
                                                      : input_kind::redirected;
    }
    if (input == input_kind::console) return dos::read_console_key();
    uint8_t byte;
    if (dos::read_file(standard_input, &byte, 1) != 1) return key_end;
    return byte;
}
