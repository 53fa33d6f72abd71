// Ending the run on a failure.  The platform closes what is still open and
// removes the buckets and any unfinished new list.
#include "failure.h"

#include "console.h"
#include "platform.h"

void fail(const char* message) {
    print_line(message);
    platform::exit_process(1);
}
