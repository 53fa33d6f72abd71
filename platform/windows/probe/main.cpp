// SPDX-License-Identifier: MIT
// drvprobe on Windows: hands the arguments after the command name to the
// shared command entry and exits with its code.  Prints nothing.  Missing
// standard handles are supplied first.
#include "drvprobe.h"
#include "layer.h"
#include "standard_handles.h"

int main(int argc, char** argv) {
    if (!fill_missing_standard_handles() || argc < 1) {
        return drvprobe_not_found;
    }
    const int code = drvprobe_main(argc - 1, argv + 1);
    close_memory_image();
    return code;
}
