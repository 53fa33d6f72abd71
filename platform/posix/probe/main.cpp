// drvprobe on a POSIX host: hands the arguments after the command name to
// the shared command entry and exits with its code.  Prints nothing.
#include "drvprobe.h"
#include "memory_image.h"

int main(int argc, char** argv)
{
    if (argc < 1) {
        return drvprobe_not_found;
    }
    const int code = drvprobe_main(argc - 1, argv + 1);
    close_memory_image();
    return code;
}
