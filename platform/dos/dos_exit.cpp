// Ends the process with an exit code (INT 21h 4Ch): the batch file's
// ERRORLEVEL.  DOS closes the handles still open.
#include "dos_exit.h"

#include "dos_call.h"

void dos_exit(int code) {
    dos_registers registers = {};
    registers.ax = uint16_t(0x4C00 | (code & 0xFF));
    dos_call(registers);
    for (;;) {
    }
}
