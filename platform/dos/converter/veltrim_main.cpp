// VELTRIM.COM: the converter's run with the DOS layer; it takes no
// arguments.
#include "dos_layer.h"
#include "platform.h"
#include "veltrim.h"

int main() {
    dos_layer::catch_break();
    platform::exit_process(veltrim_run());
}
