// The end of the converter on DOS, normal or by the break key.  DOS closes
// the handles of a program that ends, but the buckets and an unfinished new
// list are files the converter must remove itself.
#include "platform.h"

#include "dos_exit.h"
#include "dos_files.h"
#include "dos_layer.h"

// INT 23h entry in dos_break.S: sets up the segments and calls dos_on_break.
extern "C" void dos_break_entry();

// Exit code of a run broken off by Ctrl-C or Ctrl-Break.
constexpr int break_exit_code = 1;

extern "C" [[noreturn]] void dos_on_break() {
    platform::exit_process(break_exit_code);
}

void dos_layer::catch_break() {
    // DOS restores the vector from the PSP when the program ends.
    dos::set_vector(0x23, dos_break_entry);
}

void platform::exit_process(int code) {
    dos_layer::end_run();
    dos_exit(code);
}
