// SPDX-License-Identifier: MIT
// VELTRIM.COM: the converter's run with the DOS layer; it takes no
// arguments.  The start-up (dos_start.S) has checked the processor and the
// memory before this runs.
#include "layer.h"
#include "veltrim.h"

int main() {
    dos_layer::catch_break();
    platform::exit_process(veltrim_run());
}
