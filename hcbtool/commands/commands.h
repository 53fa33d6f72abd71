// SPDX-License-Identifier: MIT
// hcbtool's commands.  Each writes results to out and complaints to
// err, and returns the process exit code.
#pragma once

#include <stdio.h>

constexpr int exit_good = 0;   // sound, or found
constexpr int exit_bad = 1;    // damaged, or not found
constexpr int exit_usage = 2;  // usage error, or the file cannot be opened or read
// rebuild: the tree was replaced, but its report (or the directory's sync)
// failed after that.
constexpr int exit_rebuilt_unreported = 3;

int run_list(const char* file, FILE* out, FILE* err);
int run_get(const char* file, const char* call, FILE* out, FILE* err);
int run_check(const char* file, FILE* out, FILE* err);
int run_stats(const char* file, FILE* out, FILE* err);
int run_export(const char* file, bool salvage, FILE* out, FILE* err);
int run_rebuild(const char* file, bool salvage, FILE* out, FILE* err);

// check's findings and summary for a file already open (and locked).
class tree_reader;
int check_report(tree_reader& reader, const char* file, FILE* out, FILE* err);

// The whole command line (argv[0] the program's name): parses it, runs the
// command or prints the usage, and checks that standard output took every
// byte.  Returns the exit code.
int run_command_line(int argc, char** argv);

// rebuild with its system calls given, so that tests can fail or stop them.
class replace_calls;
int rebuild_tree(const char* file, bool salvage, replace_calls& calls, FILE* out, FILE* err);
