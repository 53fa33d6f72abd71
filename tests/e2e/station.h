// Throw-away station directories and runs of the built veltrim in them,
// for the end-to-end tests.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace e2e {

// ---- Files -------------------------------------------------------------------

bool exists(const std::string& path);
bool is_directory(const std::string& path);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644);
mode_t file_mode(const std::string& path);
// Names in a directory, sorted, without . and ..
std::vector<std::string> names_in(const std::string& dir);
void remove_tree(const std::string& path);

// Bytes made readable for a failure message: C escapes for all but printables.
std::string shown(const std::string& bytes);
// Where two byte strings first differ, with some context of each.
std::string first_difference(const std::string& expected, const std::string& actual);

// ---- A station -----------------------------------------------------------------

// A fresh directory tree: base/station (the current directory of the run,
// with SYSTEM unless told otherwise) and base/tmp (TMPDIR of the run, so
// that buckets made outside SYSTEM can be seen to vanish).  Removed again
// by the destructor.
struct station {
    explicit station(bool with_system = true);
    ~station();
    station(const station&) = delete;
    station& operator=(const station&) = delete;

    std::string base, root, system, tmp;
    std::string list_path() const { return system + "/KORVALD.HBB"; }
    std::string tree_path() const { return system + "/KORVALD.HCB"; }
};

// ---- Runs --------------------------------------------------------------------------

struct run_options {
    std::string cwd;
    std::string key;                     // standard input, from a regular file
    std::vector<std::string> env;        // NAME=VALUE added to the environment
    std::vector<std::string> prefix;     // a command put before veltrim (setpriv ...)
    std::string program;                 // run in place of veltrim, when set
    std::vector<std::string> args;       // arguments after the program
    std::vector<int> closed;             // standard streams closed in the run
    std::function<void(pid_t)> at_start; // called with the run's process id
    int timeout_seconds = 120;
    // When standard output first holds pause_at, at_pause is called; veltrim
    // then runs on only until the pipe and its own output buffer are full
    // (some 128 KiB of output).
    std::string pause_at;
    std::function<void()> at_pause;
};

struct run_result {
    std::string out, err;
    int status = 0;                      // as from waitpid
    bool timed_out = false;
    struct rusage usage {};
    bool exited(int code) const;
};

// The built veltrim (its path is given at compile time).
const char* veltrim_path();
run_result run_veltrim(const run_options& options);

}  // namespace e2e
