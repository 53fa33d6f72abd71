// SPDX-License-Identifier: MIT
// An outcome made from the failed step (replace_outcome.h).
#include "replace_outcome.h"

#include <errno.h>

replace_outcome replace_failure(replace_status status, const char* step) {
    replace_outcome outcome;
    outcome.status = status;
    outcome.error = errno;
    outcome.step = step;
    return outcome;
}
