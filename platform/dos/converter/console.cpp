// SPDX-License-Identifier: MIT
// The converter's console output on DOS.  Output goes to handle 1 with 40h,
// which moves bytes unchanged (the converter adds the CR before each LF
// itself).  The core gathers it in a small buffer here, written out when it
// is full, before the key is read and at the end of the run (after the
// tree's gathered records, before a failure message reaches DOS).
//
// The banner and the prompt go out with the console device in raw mode, in
// which DOS makes no break check on the output: a Ctrl-C typed ahead then
// stays in the keyboard buffer and answers the prompt like any key.  The
// device's mode is put back before the key is read, and at every end.
#include "dos_files.h"
#include "layer.h"

namespace {

constexpr int standard_output = 1;

// The output device's mode: left alone until the first text, raw from then
// until the key, as found again after.
enum class output_mode : uint8_t { untouched, raw, settled };
output_mode mode = output_mode::untouched;
uint16_t found_information = 0;

// Raw mode for standard output, when it is a device not yet in raw mode.
void enter_raw_mode() {
    mode = output_mode::settled;
    uint16_t information;
    if (!dos::device_information(standard_output, &information)) return;
    if ((information & dos::device_bit) == 0 || (information & dos::raw_mode_bit) != 0) return;
    if (!dos::set_device_information(standard_output, information | dos::raw_mode_bit)) return;
    found_information = information;
    mode = output_mode::raw;
}

void leave_raw_mode() {
    if (mode == output_mode::raw) dos::set_device_information(standard_output, found_information);
    mode = output_mode::settled;
}

}  // namespace

// 704 bytes: some fifty progress texts a write, within the program's 44 KiB.
char platform::console_buffer[704];
const uint32_t platform::console_buffer_size = sizeof platform::console_buffer;

void platform::console_write(const char* bytes, uint32_t count) {
    if (mode == output_mode::untouched) enter_raw_mode();
    dos::write_file(standard_output, bytes, uint16_t(count));
}

void dos_layer::settle_console() { leave_raw_mode(); }

void dos_layer::restore_console() {
    leave_raw_mode();
    mode = output_mode::untouched;  // as a new run finds it
}
