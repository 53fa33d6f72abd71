// SPDX-License-Identifier: MIT
// Stops asked of a rebuild on a POSIX host: SIGINT, SIGTERM, SIGHUP and
// SIGQUIT only ask while a stop_catcher lives; the rebuild takes the ask
// at its next step, and once it has ended because of it, the process ends
// by that signal, with its default action, as it would have without the
// catcher.
#include <signal.h>
#include <string.h>

#include "stop_requests.h"

namespace {

const int caught[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int caught_count = sizeof caught / sizeof caught[0];

volatile sig_atomic_t asked = 0;  // the signal that asked, or 0
bool honoured = false;
struct sigaction before[caught_count];

void ask(int signal_number) {
    if (asked == 0) asked = signal_number;
}

}  // namespace

stop_catcher::stop_catcher() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = ask;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < caught_count; ++i) sigaction(caught[i], &action, &before[i]);
}

stop_catcher::~stop_catcher() {
    for (int i = 0; i < caught_count; ++i) sigaction(caught[i], &before[i], nullptr);
}

bool stop_requested() { return asked != 0; }

void stop_honoured() { honoured = true; }

int end_of_process(int code) {
    if (!honoured || asked == 0) return code;
    signal(asked, SIG_DFL);
    raise(asked);
    return code;
}
