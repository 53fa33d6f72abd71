// SPDX-License-Identifier: MIT
// veltrim on Windows: missing standard handles supplied, console events
// caught, then the converter's run, whose result is the exit code.
#include "layer.h"
#include "standard_handles.h"
#include "veltrim.h"

int main() {
    if (!fill_missing_standard_handles()) ExitProcess(1);
    windows_layer::catch_console_events();
    platform::exit_process(veltrim_run());
}
