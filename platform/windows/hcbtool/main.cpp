// hcbtool on Windows: the same command line as on the other hosts, with
// standard output and error binary, so that each line ends in LF there too.
#include <stdio.h>

#include <fcntl.h>
#include <io.h>

#include "commands.h"
#include "standard_handles.h"

int main(int argc, char** argv) {
    if (!fill_missing_standard_handles()) return exit_usage;
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return run_command_line(argc, argv);
}
