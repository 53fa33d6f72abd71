// The end of veltrim on Windows, normal or by a console event.
#include "layer.h"

namespace {

// Ctrl-C (unless a key is being read), Ctrl-Break, closing the
// window, log off, shut down: the run ends part-way and leaves the list as
// it was.  The open files are closed as at any end (which removes an
// unfinished new list; buckets go with their handles) and the console's
// mode goes back.  The exit code is the one Windows gives a Ctrl-C end.
BOOL WINAPI end_on_console_event(DWORD event) {
    if (event == CTRL_C_EVENT && windows_layer::ctrl_c_is_a_key()) return TRUE;
    windows_layer::restore_console();
    open_files::end_run();
    ExitProcess(STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

void windows_layer::catch_console_events() { SetConsoleCtrlHandler(end_on_console_event, TRUE); }

void platform::exit_process(int code) {
    windows_layer::restore_console();
    windows_layer::flush_console();
    open_files::end_run();
    ExitProcess(UINT(code));
}
