// SPDX-License-Identifier: MIT
// The end of veltrim on a POSIX host, normal or by a signal.
#include <signal.h>
#include <unistd.h>

#include <initializer_list>

#include "../common/file_size_limit.h"
#include "console.h"
#include "layer.h"
#include "tree_store.h"

namespace {

// A signal that ends the run part-way leaves the list as it was: the tree
// writes still gathered are dropped (the list keeps every entry), the open
// files are closed as at any end (which removes an unfinished new list;
// buckets are unnamed and vanish by themselves), and the terminal goes back
// if it was waiting for a key.  The process then ends by the same signal,
// so its parent sees why.
void clean_up_and_die(int signal_number) {
    posix_layer::restore_terminal();
    tree_store::abandon();
    open_files::end_run();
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
    handler.sa_handler = clean_up_and_die;
    sigfillset(&handler.sa_mask);
    sigaction(signal_number, &handler, nullptr);
}

}  // namespace

// Every signal whose default action ends the process, except SIGPIPE: a
// console that has gone away is no reason to stop a run half way; and
// SIGXFSZ, ignored so that a write past the file size limit fails as on a
// full disk (file_size_limit.h).  The POSIX ones, then those only some
// hosts have, where they end a process.
void posix_layer::catch_terminating_signals() {
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1,
                  SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS}) {
        catch_signal(s);
    }
#ifdef SIGPOLL
    catch_signal(SIGPOLL);  // Linux's SIGIO; the BSDs' SIGIO is ignored by default
#endif
#ifdef SIGSTKFLT
    catch_signal(SIGSTKFLT);
#endif
#if defined(SIGPWR) && defined(__linux__)
    catch_signal(SIGPWR);  // elsewhere often ignored by default
#endif
#ifdef SIGEMT
    catch_signal(SIGEMT);
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) catch_signal(s);
#endif
    signal(SIGPIPE, SIG_IGN);
    ignore_file_size_limit_signal();
}

void platform::exit_process(int code) {
    posix_layer::restore_terminal();
    flush_console();
    open_files::end_run();
    _exit(code);
}
