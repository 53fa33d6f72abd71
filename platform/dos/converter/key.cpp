// SPDX-License-Identifier: MIT
// One key for the converter on DOS.  From the console it comes with 07h (no
// echo, no Enter, Ctrl-C an ordinary key, an extended key as 0 and its
// code); redirected input is read with 3Fh, which reports its end, where
// 07h would repeat the last byte forever.
#include "console.h"
#include "dos_files.h"
#include "layer.h"

namespace {

constexpr int standard_input = 0;

enum class input_kind : uint8_t { unknown, console, redirected };
input_kind input = input_kind::unknown;

}  // namespace

int platform::read_key() {
    flush_console();
    dos_layer::settle_console();
    if (input == input_kind::unknown) {
        input =
            dos::is_console_input(standard_input) ? input_kind::console : input_kind::redirected;
    }
    if (input == input_kind::console) return dos::read_console_key();
    uint8_t byte;
    if (dos::read_file(standard_input, &byte, 1) != 1) return key_end;
    return byte;
}
