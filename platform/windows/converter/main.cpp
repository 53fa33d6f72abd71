// SPDX-License-Identifier: MIT
// veltrim on Windows: console events caught from the program's entry, on,
// missing standard handles supplied, then the converter's run, whose result
// is the exit code.
#include "layer.h"
#include "standard_handles.h"
#include "veltrim.h"

// mingw-w64's start-up of the C runtime, which calls main.
extern "C" int mainCRTStartup();

// The program's entry (the linker's -e, CMakeLists.txt): the console
// handler goes in before the C runtime starts, so that no console event
// meets Windows' default handler, which would end the process without a
// word.  It needs nothing of the runtime: Windows calls only.
extern "C" int veltrim_entry() {
    windows_layer::catch_console_events();
    windows_layer::test_hook_at_start();
    return mainCRTStartup();
}

int main() {
    if (!fill_missing_standard_handles()) ExitProcess(1);
    platform::exit_process(veltrim_run());
}
