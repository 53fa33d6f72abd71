// SPDX-License-Identifier: MIT
// The shipped veltrim has no test hook.
#include "layer.h"

void windows_layer::test_hook_at_start() {}
void windows_layer::test_hook_at_call() {}
void windows_layer::test_hook_at_key_wait() {}
