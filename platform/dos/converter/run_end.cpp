// The end of a converter run on DOS, shared by the normal end, a failure
// and the break key: nothing the run made may stay behind it.
#include "dos_layer.h"
#include "open_files.h"

volatile uint8_t dos_run_ending = 0;  // C linkage, as declared

void dos_layer::end_run() {
    dos_run_ending = 1;
    flush_console();
    restore_console();
    // Open files first: an unfinished new list must be closed before any
    // file of the list's names is renamed or deleted.
    close_all();
    settle_list();
}
