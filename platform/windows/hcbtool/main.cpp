// hcbtool on Windows: looks inside a home-call tree file (list, get,
// check, stats), exports it as a list and rebuilds it balanced.  Standard output and error are
// binary, so that each line ends in LF as on the other hosts.
#include <stdio.h>

#include <fcntl.h>
#include <io.h>

#include "command_line.h"
#include "commands.h"
#include "standard_handles.h"

namespace {

int run(const command_line& line) {
    switch (line.command) {
        case command_name::list:
            return run_list(line.file, stdout, stderr);
        case command_name::get:
            return run_get(line.file, line.call, stdout, stderr);
        case command_name::check:
            return run_check(line.file, stdout, stderr);
        case command_name::stats:
            return run_stats(line.file, stdout, stderr);
        case command_name::export_list:
            return run_export(line.file, line.salvage, stdout, stderr);
        case command_name::rebuild:
            return run_rebuild(line.file, line.salvage, stdout, stderr);
        case command_name::none:
            break;
    }
    return exit_usage;
}

// Every byte meant for standard output must have got there: a full disk
// under it is a failure whatever the command found.
int with_output_checked(int code) {
    if (fflush(stdout) != 0 || ferror(stdout)) {
        perror("hcbtool: standard output");
        return exit_usage;
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (!fill_missing_standard_handles()) return exit_usage;
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    command_line line = parse_command_line(argc, argv);
    if (line.help) {
        fputs(usage_text(line.command), stdout);
        return with_output_checked(exit_good);
    }
    if (!line.error.empty()) {
        fprintf(stderr, "hcbtool: %s\n", line.error.c_str());
        fputs(usage_text(line.command), stderr);
        return exit_usage;
    }
    return with_output_checked(run(line));
}
