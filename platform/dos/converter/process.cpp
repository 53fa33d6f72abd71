// SPDX-License-Identifier: MIT
// The end of the converter on DOS, shared by the normal end, a failure and
// the break key: nothing the run made may stay behind it.  DOS closes the
// handles of a program that ends, but the buckets and an unfinished new
// list are files the converter must remove itself, and the tree's extended
// memory is a block it must free itself.
#include "console.h"
#include "dos_exit.h"
#include "layer.h"

volatile uint8_t dos_run_ending = 0;  // C linkage, as declared

void dos_layer::end_run() {
    dos_run_ending = 1;
    ::flush_console();
    restore_console();
    open_files::end_run();
    release_tree_memory();  // last
}

void platform::exit_process(int code) {
    dos_layer::end_run();
    dos_exit(code);
}
