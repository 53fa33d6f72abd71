// SPDX-License-Identifier: MIT
// Throw-away station directories and runs of the built veltrim in them, for
// the end-to-end and reliability tests of the real program.
#pragma once

#include <stdint.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "station_names.h"

// ---- Files -------------------------------------------------------------------

bool exists(const std::string& path);
bool is_directory(const std::string& path);
// The bytes of a file; read_file throws when it cannot be read, file_bytes
// gives "" then.
std::string read_file(const std::string& path);
std::string file_bytes(const std::string& path);
// Throws when the file cannot be written whole (a full disk, say).
void write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644);
mode_t file_mode(const std::string& path);
// Names in a directory, sorted, without . and ..
std::vector<std::string> names_in(const std::string& dir);
void remove_tree(const std::string& path);

// The lines of a text (split at LF; a last one without LF counts too), in
// sorted order: what a list holds, whatever order the passes gave it.
std::vector<std::string> sorted_lines(const std::string& text);

// Bytes made readable for a failure message: C escapes for all but printables.
std::string shown(const std::string& bytes);
// Where two byte strings first differ, with some context of each.
std::string first_difference(const std::string& expected, const std::string& actual);

// ---- A station -----------------------------------------------------------------

// base/station is the current directory of a run, with SYSTEM in it unless
// told otherwise; base/tmp is its TMPDIR, so that buckets can be seen to
// vanish.  The key, the call counts and their log live in a control
// directory elsewhere, so that they still fit when base is on a full disk.
// Both are removed by the destructor.
struct station {
    // Made under parent (a fresh directory there), or else under
    // RELIABILITY_DIR, /dev/shm (a memory file system keeps the many runs
    // fast), TMPDIR or /tmp.
    explicit station(bool with_system = true, const std::string& parent = "");
    ~station();
    station(const station&) = delete;
    station& operator=(const station&) = delete;

    std::string base, root, system, tmp, control;
    std::string list_path() const { return system + "/" + station_names::list; }
    std::string new_list_path() const { return system + "/" + station_names::new_list; }
    std::string tree_path() const { return system + "/" + station_names::tree; }

    void put_list(const std::string& bytes) const;
    void put_tree(const std::string& bytes) const;
};

// ---- Runs --------------------------------------------------------------------------

struct run_options {
    std::string key = "Y";                // standard input, from a regular file
    std::vector<std::string> env;         // NAME=VALUE added to the environment,
                                          // after TMPDIR=the station's tmp
    std::vector<std::string> prefix;      // a command put before veltrim (setpriv ...)
    std::string program;                  // run in place of veltrim, when set
    std::vector<std::string> args;        // arguments after the program
    std::vector<int> closed;              // standard streams closed in the run
    std::function<void(pid_t)> at_start;  // called with the run's process id
    unsigned timeout_seconds = 300;       // a run still going then has hung
    // When standard output first holds pause_at, at_pause is called; veltrim
    // then runs on only until the pipe and its own output buffer are full
    // (some 128 KiB of output).
    std::string pause_at;
    std::function<void()> at_pause;
    long kill_after_calls = 0;          // with the kill shim: SIGKILL after this call
    int kill_signal = 0;                // ... or this signal instead, when set
    bool count_calls = false;           // with the kill shim: count the calls
                                        // and log their names, one a line
    long kill_after_microseconds = -1;  // SIGKILL from outside after this long
    std::string preload;                // a shim to preload instead of the kill shim
                                        // (into program too, when set)
};

struct run_result {
    std::string out;  // standard output (its last 4 MiB when longer)
    uint64_t out_size = 0;
    std::string err;  // standard error
    int status = 0;   // as from waitpid
    bool exited = false;
    int code = -1;      // the exit code, when it exited
    int signal = 0;     // the signal that ended it, otherwise
    bool hung = false;  // ended by the time-out
    struct rusage usage {};
    long calls = -1;                      // with count_calls: file-changing calls made
    std::vector<std::string> call_names;  // with count_calls: each call's name
    bool exited_with(int wanted) const { return !hung && exited && code == wanted; }
};

// The signals the tests end a run with: those whose default action ends a
// process and that a program can catch, SIGPIPE and SIGXFSZ (which veltrim
// ignores) aside.
std::vector<int> ending_signals();

// The built veltrim (its path is given at compile time).
const char* veltrim_path();
// Runs the built veltrim (or options.program) in the station and waits for
// its end.
run_result run_veltrim(const station& where, const run_options& options = run_options());
// The run most tests make: the built veltrim with the key Y, or program with
// these arguments, with these NAME=VALUE settings added to the environment;
// a run that takes longer than timeout_seconds has hung.
run_result run(const station& where, const std::string& program = "",
               std::vector<std::string> args = {}, std::vector<std::string> env = {},
               unsigned timeout_seconds = run_options().timeout_seconds);
