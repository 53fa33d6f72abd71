// SPDX-License-Identifier: MIT
// veltrim on a POSIX host: closed standard streams filled, signals caught,
// then the converter's run, whose result is the exit code.
#include <unistd.h>

#include "../common/standard_streams.h"
#include "layer.h"
#include "veltrim.h"

int main() {
    if (!fill_closed_standard_streams()) _exit(1);
    posix_layer::catch_terminating_signals();
    platform::exit_process(veltrim_run());
}
