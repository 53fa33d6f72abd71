// SPDX-License-Identifier: MIT
// The test build's hook: at the call of replace_calls that
// HCBTOOL_TEST_EVENT_AT names (1 the first), a console event is raised on a
// thread of its own, as Windows raises one, while the main thread goes on.
// HCBTOOL_TEST_EVENT names it: c (the default), break or close.  The call
// goes on once the thread runs, so that the event comes at that call.
#include <stdlib.h>
#include <string.h>

#include "layer.h"

namespace {

long calls = 0;
long event_at = -1;
DWORD event = CTRL_C_EVENT;
HANDLE thread_runs = nullptr;

void read_settings() {
    char value[32];
    DWORD used = GetEnvironmentVariableA("HCBTOOL_TEST_EVENT_AT", value, sizeof value);
    if (used > 0 && used < sizeof value) event_at = atol(value);
    used = GetEnvironmentVariableA("HCBTOOL_TEST_EVENT", value, sizeof value);
    if (used > 0 && used < sizeof value) {
        if (strcmp(value, "break") == 0) event = CTRL_BREAK_EVENT;
        if (strcmp(value, "close") == 0) event = CTRL_CLOSE_EVENT;
    }
}

DWORD WINAPI raise_event(void*) {
    SetEvent(thread_runs);
    hcbtool_layer::console_event(event);
    return 0;
}

}  // namespace

void hcbtool_layer::test_hook_at_call() {
    if (calls == 0) read_settings();
    if (++calls != event_at) return;
    thread_runs = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, raise_event, nullptr, 0, nullptr);
    if (thread == nullptr) return;
    WaitForSingleObject(thread_runs, 10000);
    CloseHandle(thread);
}
