// SPDX-License-Identifier: MIT
// The shipped program has no test hook.
#include "layer.h"

void hcbtool_layer::test_hook_at_call() {}
