// SPDX-License-Identifier: MIT
// The converter's break key on DOS: Ctrl-C and Ctrl-Break end the run
// through INT 23h (dos_break.S) like any other end of the process.
#include "dos_files.h"
#include "layer.h"

// INT 23h entry in dos_break.S: sets up the segments and calls dos_on_break.
extern "C" void dos_break_entry();

namespace {

// Exit code of a run broken off by Ctrl-C or Ctrl-Break.
constexpr int break_exit_code = 1;

}  // namespace

extern "C" [[noreturn]] void dos_on_break() { platform::exit_process(break_exit_code); }

void dos_layer::catch_break() {
    // DOS restores the vector from the PSP when the program ends.
    dos::set_vector(0x23, dos_break_entry);
}
