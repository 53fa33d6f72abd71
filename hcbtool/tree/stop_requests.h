// SPDX-License-Identifier: MIT
// Stops asked of a rebuild from outside: on POSIX the signals SIGINT,
// SIGTERM, SIGHUP and SIGQUIT, on Windows the console's events (Ctrl-C,
// Ctrl-Break, closing the window, log off, shut down).  While a
// stop_catcher lives they only ask for the stop, which the rebuild takes
// at its next step: before the tree changes it removes what it made beside
// the tree and ends, nothing changed; once the copy into the tree has
// begun it asks no more, and the copy completes first.  An event that would
// end the process as soon as it is told (Windows: a closed window) is held
// until the rebuild has ended or given up.  Each host's layer supplies these
// (platform/<host>/hcbtool/stops.cpp).
#pragma once

class stop_catcher {
public:
    stop_catcher();
    ~stop_catcher();
    stop_catcher(const stop_catcher&) = delete;
    stop_catcher& operator=(const stop_catcher&) = delete;
};

bool stop_requested();

// The rebuild ended because of the stop: the process is to end as the
// stop asks.
void stop_honoured();

// What main ends with: code, or, after stop_honoured, the end the stop
// asked for (POSIX: the signal itself, its default action; Windows: code).
int end_of_process(int code);
