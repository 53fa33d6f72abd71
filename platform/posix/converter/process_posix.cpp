// The start and the end of veltrim on a POSIX host.
#include <signal.h>

#include <initializer_list>
#include <unistd.h>

#include "layer.h"
#include "../common/standard_streams.h"
#include "tree_mapping.h"
#include "veltrim.h"

namespace {

// A signal that ends the run part-way leaves the list as it was: only an
// unfinished new list has to go, and the terminal back if it was waiting
// for a key.  Buckets are unnamed and vanish by themselves.  The process
// then ends by the same signal, so its parent sees why.
void remove_and_die(int signal_number) {
    tree_mapping::escape_fault(signal_number);
    posix_layer::restore_terminal();
    posix_layer::remove_unfinished_new_list();
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    sigaction(signal_number, &plain, nullptr);
    raise(signal_number);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

void catch_signal(int signal_number) {
    struct sigaction handler = {};
    handler.sa_handler = remove_and_die;
    sigfillset(&handler.sa_mask);
    sigaction(signal_number, &handler, nullptr);
}

// Every signal whose default action ends the process, except SIGPIPE: a
// console that has gone away is no reason to stop a run half way.
void catch_terminating_signals() {
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1,
                  SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                  SIGPROF, SIGIO, SIGPWR, SIGSYS}) {
        catch_signal(s);
    }
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) catch_signal(s);
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace

void platform::exit_process(int code) {
    posix_layer::restore_terminal();
    posix_layer::flush_console();
    posix_layer::close_all();
    _exit(code);
}

int main() {
    if (!fill_closed_standard_streams()) _exit(1);
    catch_terminating_signals();
    platform::exit_process(veltrim_run());
}
