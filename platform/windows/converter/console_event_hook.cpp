// SPDX-License-Identifier: MIT
// The test build's hook: at the call of this layer that
// VELTRIM_TEST_EVENT_AT names (1 the first; "start": at the program's
// entry, right after the console handler is in place; "key": once the main
// thread waits for the key), a console event is raised on a thread of its own, as
// Windows raises one, while the main thread goes on.  VELTRIM_TEST_EVENT
// names the event: c, break (the default), close, logoff or shutdown.  The
// call returns once the handler has recorded the event, so that the event
// comes at that call and not whenever the thread happens to start.
#include <stdlib.h>
#include <string.h>

#include "layer.h"

namespace {

long calls = 0;
long event_at = -1;
bool at_start = false;
bool at_key_wait = false;
DWORD event = CTRL_BREAK_EVENT;

DWORD event_named(const char* name) {
    if (strcmp(name, "c") == 0) return CTRL_C_EVENT;
    if (strcmp(name, "close") == 0) return CTRL_CLOSE_EVENT;
    if (strcmp(name, "logoff") == 0) return CTRL_LOGOFF_EVENT;
    if (strcmp(name, "shutdown") == 0) return CTRL_SHUTDOWN_EVENT;
    return CTRL_BREAK_EVENT;
}

void read_settings() {
    char value[32];
    DWORD used = GetEnvironmentVariableA("VELTRIM_TEST_EVENT_AT", value, sizeof value);
    if (used > 0 && used < sizeof value) {
        at_start = strcmp(value, "start") == 0;
        at_key_wait = strcmp(value, "key") == 0;
        event_at = atol(value);
    }
    used = GetEnvironmentVariableA("VELTRIM_TEST_EVENT", value, sizeof value);
    if (used > 0 && used < sizeof value) event = event_named(value);
}

HANDLE thread_runs = nullptr;

DWORD WINAPI raise_event(void*) {
    SetEvent(thread_runs);
    windows_layer::console_event(event);
    return 0;
}

void start_event_thread() {
    thread_runs = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, raise_event, nullptr, 0, nullptr);
    if (thread == nullptr) return;
    WaitForSingleObject(thread_runs, 10000);
    for (int waited = 0; waited < 10000 && !windows_layer::event_recorded(); ++waited) Sleep(1);
    CloseHandle(thread);
}

}  // namespace

void windows_layer::test_hook_at_start() {
    read_settings();
    if (at_start) start_event_thread();
}

void windows_layer::test_hook_at_call() {
    if (calls == 0) read_settings();
    if (++calls == event_at) start_event_thread();
}

void windows_layer::test_hook_at_key_wait() {
    if (!at_key_wait) return;
    at_key_wait = false;
    start_event_thread();
}
