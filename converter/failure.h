// SPDX-License-Identifier: MIT
// Ending the run on a failure: one line on the console, exit code 1.
#pragma once

[[noreturn]] void fail(const char* message);
