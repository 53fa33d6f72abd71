// SPDX-License-Identifier: MIT
// Reading veltrim's console output in the reliability tests.
#pragma once

#include <string>

// The one line a failure printed: the output's last line, less a conversion
// progress text that stands before it on the same line.
std::string failure_line(const std::string& output);

// The phase the output shows a run was in when it ended: "before", "pass 1",
// "pass 2", "pass 3", "conversion" or "done".
std::string phase_of(const std::string& output);
