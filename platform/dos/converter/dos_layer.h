// What the parts of the converter's DOS layer offer one another.
#pragma once

namespace dos_layer {

// Writes out console text gathered so far.
void flush_console();

// Takes over Ctrl-C and Ctrl-Break (INT 23h) so that a break removes the
// buckets and an unfinished new list like any other end of the process.
void catch_break();

}  // namespace dos_layer
