// SPDX-License-Identifier: MIT
// The converter's entry: banner, prompt, unordering, conversion, summary.
#pragma once

// Runs the whole conversion and returns the exit code; a failure part-way
// ends the process itself with exit code 1.
int veltrim_run();
