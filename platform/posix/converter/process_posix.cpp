// The start and the end of veltrim on a POSIX host.
#include <signal.h>

#include <initializer_list>
#include <unistd.h>

#include "layer.h"
#include "veltrim.h"

namespace {

// A break or hang-up part-way leaves the list as it was: only an unfinished
// new list has to go, and the terminal back if it was waiting for a key.
// Buckets are unnamed and vanish by themselves.
void remove_and_die(int signal_number) {
    posix_layer::restore_terminal();
    posix_layer::remove_unfinished_new_list();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

}  // namespace

void platform::exit_process(int code) {
    posix_layer::restore_terminal();
    posix_layer::flush_console();
    posix_layer::close_all();
    _exit(code);
}

int main() {
    for (int s : {SIGINT, SIGHUP, SIGTERM, SIGQUIT}) signal(s, remove_and_die);
    signal(SIGPIPE, SIG_IGN);
    platform::exit_process(veltrim_run());
}
