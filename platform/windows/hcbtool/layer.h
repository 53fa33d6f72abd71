// SPDX-License-Identifier: MIT
// What the files of hcbtool's Windows layer offer one another.
#pragma once

#include <windows.h>

namespace hcbtool_layer {

// The console's handler of a rebuild's stops (stops.cpp), as Windows
// calls it on a thread of its own.
BOOL WINAPI console_event(DWORD event);

// Called at the start of each call of replace_calls: nothing in the
// shipped program; the test build raises a console event at the call its
// environment names (console_event_hook.cpp).
void test_hook_at_call();

}  // namespace hcbtool_layer
