// hcbtool's four commands.  Each writes results to out and complaints to
// err, and returns the process exit code.
#pragma once

#include <stdio.h>

constexpr int exit_good = 0;   // sound, or found
constexpr int exit_bad = 1;    // damaged, or not found
constexpr int exit_usage = 2;  // usage error, or the file cannot be opened or read

int run_list(const char* file, FILE* out, FILE* err);
int run_get(const char* file, const char* call, FILE* out, FILE* err);
int run_check(const char* file, FILE* out, FILE* err);
int run_stats(const char* file, FILE* out, FILE* err);
