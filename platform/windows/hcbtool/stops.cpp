// SPDX-License-Identifier: MIT
// Stops asked of a rebuild on Windows: the console's events only ask while a
// stop_catcher lives, and the rebuild takes the ask at its next step.  The
// handler runs on a thread of its own, beside the rebuild.  Ctrl-C and
// Ctrl-Break return at once; a closed window, a log off or a shut down end
// the process as soon as the handler returns, so for those the handler
// waits until the rebuild has ended or given up (within the 5 s Windows
// gives), so that a copy into the tree completes first.
#include <windows.h>

#include "commands.h"
#include "layer.h"
#include "stop_requests.h"

namespace {

volatile LONG asked = 0;
bool honoured = false;
HANDLE settled = nullptr;  // set when the rebuild has ended or let go of the tree

constexpr DWORD close_wait_ms = 4500;

}  // namespace

BOOL WINAPI hcbtool_layer::console_event(DWORD event) {
    InterlockedExchange(&asked, 1);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    if (settled != nullptr) WaitForSingleObject(settled, close_wait_ms);
    return TRUE;
}

stop_catcher::stop_catcher() {
    if (settled == nullptr) settled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(hcbtool_layer::console_event, TRUE);
}

stop_catcher::~stop_catcher() {
    if (settled != nullptr) SetEvent(settled);
    SetConsoleCtrlHandler(hcbtool_layer::console_event, FALSE);
}

bool stop_requested() { return InterlockedCompareExchange(&asked, 0, 0) != 0; }

void stop_honoured() {
    honoured = true;
    if (settled != nullptr) SetEvent(settled);
}

// A stopped rebuild ends as any failure that changed nothing.
int end_of_process(int code) { return honoured ? exit_io : code; }
