// SPDX-License-Identifier: MIT
// hcbtool: looks inside a home-call tree file (list, get, check, stats),
// exports it as a list and rebuilds it balanced.
#include "../common/file_size_limit.h"
#include "../common/standard_streams.h"
#include "commands.h"
#include "stop_requests.h"

int main(int argc, char** argv) {
    ignore_file_size_limit_signal();
    if (!fill_closed_standard_streams()) return exit_io;
    return end_of_process(run_command_line(argc, argv));
}
