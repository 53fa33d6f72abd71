// SPDX-License-Identifier: MIT
// Ending the run on a failure.  The platform closes what is still open and
// removes the buckets and any unfinished new list.
#include "failure.h"

#include "console.h"
#include "platform.h"
#include "tree_store.h"

// A failure during the conversion phase stands below the last progress text
// instead of behind it.  What the tree store gathered goes out first, so
// that every insert that fits is kept, and the tree is synced and its
// journal removed as at a complete run's end (a damaged tree stops the run,
// and hcbtool must then be able to salvage it).  Where a write of that
// fails, the journal stays for the next run.
void fail(const char* message) {
    tree_store::finish();
    end_open_line();
    print_line(message);
    platform::exit_process(1);
}
