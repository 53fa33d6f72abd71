// For the benchmark only: a console that throws its bytes away inside the
// program.  The linker sends every call of platform::console_write here
// (--wrap), so a run with this build costs what veltrim costs without
// printing anything, which measures the share of the progress texts.
#include <stdint.h>

extern "C" void __wrap__ZN8platform13console_writeEPKcj(const char* bytes, uint32_t count) {
    (void)bytes;
    (void)count;
}
