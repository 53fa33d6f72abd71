// SPDX-License-Identifier: MIT
// hcbtool's commands.  Each writes results to out and complaints to
// err, and returns the process exit code, one table for every command and
// every host:
#pragma once

#include <stdio.h>

constexpr int exit_good = 0;       // sound, found, done as asked
constexpr int exit_problems = 1;   // problems found (check; list or stats meeting
                                   // them), or get: not found
constexpr int exit_usage = 2;      // usage error
constexpr int exit_unsettled = 3;  // rebuild: the tree is replaced (or its copy is
                                   // pending in the redo), but its report or a sync failed
constexpr int exit_refused = 4;    // refused, nothing changed: a rebuild that would
                                   // drop, a salvage of what is no tree, a damaged
                                   // tree without --salvage, a pending journal or redo
constexpr int exit_dropped = 5;    // done, with records or bytes dropped as asked
constexpr int exit_io = 6;         // an I/O failure, nothing changed
constexpr int exit_in_use = 7;     // in use (a veltrim run or a rebuild): try again

struct report_options {
    bool json = false;  // one JSON object instead of lines
    bool all = false;   // every problem and note, not the first 100
};

struct rebuild_options {
    bool salvage = false;           // take what can be trusted from a damaged tree
    bool dry_run = false;           // report, write nothing
    bool in_place = false;          // copy into the file even where a rename would do
    bool drop_unreachable = false;  // drop records that no search finds
    bool force = false;             // salvage a file that looks like no tree
    bool verbose = false;           // a salvage's report: a line per record and link
};

int run_list(const char* file, FILE* out, FILE* err);
int run_get(const char* file, const char* call, FILE* out, FILE* err);
int run_check(const char* file, const report_options& options, FILE* out, FILE* err);
int run_stats(const char* file, const report_options& options, FILE* out, FILE* err);
int run_export(const char* file, bool salvage, bool verbose, FILE* out, FILE* err);
int run_rebuild(const char* file, const rebuild_options& options, FILE* out, FILE* err);

// The whole command line (argv[0] the program's name): parses it, runs the
// command or prints the usage or the version, and checks that standard
// output took every byte.  Returns the exit code.
int run_command_line(int argc, char** argv);

// rebuild with its system calls given, so that tests can fail or stop them.
class replace_calls;
int rebuild_tree(const char* file, const rebuild_options& options, replace_calls& calls, FILE* out,
                 FILE* err);
