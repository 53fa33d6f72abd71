// SPDX-License-Identifier: MIT
// The command line of hcbtool, from its words to its exit code: the same
// on every host, whose own main prepares the standard streams first.
#include <stdio.h>

#include "command_line.h"
#include "commands.h"

namespace {

int run(const command_line& line) {
    switch (line.command) {
        case command_name::list:
            return run_list(line.file, stdout, stderr);
        case command_name::get:
            return run_get(line.file, line.call, stdout, stderr);
        case command_name::check:
            return run_check(line.file, line.report, stdout, stderr);
        case command_name::stats:
            return run_stats(line.file, line.report, stdout, stderr);
        case command_name::export_list:
            return run_export(line.file, line.salvage, line.verbose, stdout, stderr);
        case command_name::rebuild:
            return run_rebuild(line.file, line.rebuild, stdout, stderr);
        case command_name::none:
            break;
    }
    return exit_usage;
}

// Every byte meant for standard output must have got there: a full disk
// under it is a failure whatever the command found.
int with_output_checked(int code) {
    if (code == exit_unsettled) return code;  // said so already
    if (fflush(stdout) != 0 || ferror(stdout)) {
        perror("hcbtool: standard output");
        return exit_io;
    }
    return code;
}

}  // namespace

int run_command_line(int argc, char** argv) {
    command_line line = parse_command_line(argc, argv);
    if (line.help) {
        fputs(usage_text(line.command), stdout);
        return with_output_checked(exit_good);
    }
    if (line.version) {
        fputs(version_text(), stdout);
        return with_output_checked(exit_good);
    }
    if (!line.error.empty()) {
        fprintf(stderr, "hcbtool: %s\n", line.error.c_str());
        fputs(usage_text(line.command), stderr);
        return exit_usage;
    }
    return with_output_checked(run(line));
}
