// SPDX-License-Identifier: MIT
// For the benchmark only: the converter's console functions, doing nothing.
// veltrim_quiet is veltrim built from the same sources with this file in
// place of converter/console.cpp, so neither formatting nor writing the
// progress texts costs anything; run_bench.py compares the two builds to
// find what printing the progress costs.
#include "console.h"

void print(const char*) {}
void print_line(const char*) {}
void print_number(uint32_t) {}
void print_progress(const char*, uint32_t, const char*) {}
void end_open_line() {}
void flush_console() {}
