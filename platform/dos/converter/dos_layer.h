// What the parts of the converter's DOS layer offer one another.
#pragma once

#include <stdint.h>

// Set by end_run; the INT 23h entry (dos_break.S) returns at once while it
// is set, so that DOS goes on with the call it broke into.
extern "C" volatile uint8_t dos_run_ending;

namespace dos_layer {

// Writes out console text gathered so far.
void flush_console();

// Puts the console device's mode back if the layer changed it, and leaves
// the console as a new run finds it.
void restore_console();

// Finishes or undoes a replacement of the list that the run left part-way,
// once the run has begun to change the station's files (once a run).
void settle_list();

// Everything the end of a run does before the return to DOS: console text
// out, the console's mode back, every file closed and every bucket and
// unfinished new list removed, the list settled.  A break that comes
// while it runs is ignored.
void end_run();

// Takes over Ctrl-C and Ctrl-Break (INT 23h) so that a break removes the
// buckets and an unfinished new list like any other end of the process.
void catch_break();

}  // namespace dos_layer
