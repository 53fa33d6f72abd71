// SPDX-License-Identifier: MIT
// BRKTEST.COM: the converter's DOS layer at a break.  Creates two buckets and
// an unfinished new list and writes to them, then calls the INT 23h handler
// the layer installed, as DOS would on Ctrl-Break (headless DOSBox never
// does).  The handler must remove all three files and end with exit code 1;
// exit code 3 means it returned.
#include "layer.h"
#include "platform.h"

int main() {
    dos_layer::catch_break();
    platform::handle first = platform::create_temp();
    platform::handle second = platform::create_temp();
    platform::handle new_list = platform::create_new_list();
    if (first == platform::no_handle || second == platform::no_handle ||
        new_list == platform::no_handle) {
        return 2;
    }
    platform::write(first, "KILO @ HUB1\r\n", 13);
    platform::write(second, "ECHO @ HUB2\r\n", 13);
    platform::write(new_list, "KILO @ HUB1\r\n", 13);
    asm volatile("int $0x23");
    return 3;
}
