// SPDX-License-Identifier: MIT
// drvprobe on a POSIX host: hands the arguments after the command name to
// the shared command entry and exits with its code.  Prints nothing.
// Closed standard streams are filled first, so that the image never gets
// one of their numbers.
#include "../common/file_size_limit.h"
#include "../common/standard_streams.h"
#include "drvprobe.h"
#include "layer.h"

int main(int argc, char** argv) {
    ignore_file_size_limit_signal();
    if (!fill_closed_standard_streams() || argc < 1) {
        return drvprobe_not_found;
    }
    const int code = drvprobe_main(argc - 1, argv + 1);
    close_memory_image();
    return code;
}
