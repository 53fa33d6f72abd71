// SPDX-License-Identifier: MIT
// drvprobe's command entry, shared by every platform: the arguments after
// the command name in, the exit code out.
#pragma once

// Exit codes: the vector leads to a driver of the kind, or anything else.
const int drvprobe_found = 0;
const int drvprobe_not_found = 1;

// drvprobe KIND VECTOR.  Prints nothing; reads the vector only after both
// arguments have passed their checks.
int drvprobe_main(int argc, const char* const* argv);
