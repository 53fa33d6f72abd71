// Throw-away station directories and runs of the built veltrim in them, for
// the reliability tests of the real program.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// base/station is the current directory of a run, with SYSTEM in it;
// base/tmp is its TMPDIR, so that buckets can be seen to vanish.  The key,
// the output and the call counts live in a directory of their own
// elsewhere, so that they still fit when base is on a full disk.  Both are
// removed by the destructor.
struct station_dir {
    // Made under parent (a fresh directory there), or else under
    // RELIABILITY_DIR, /dev/shm (a memory file system keeps the many runs
    // fast), TMPDIR or /tmp.
    explicit station_dir(const std::string& parent = "");
    ~station_dir();
    station_dir(const station_dir&) = delete;
    station_dir& operator=(const station_dir&) = delete;

    std::string base, root, system, tmp, control;
    std::string list_path() const { return system + "/KORVALD.HBB"; }
    std::string new_list_path() const { return system + "/KORVALD.HBN"; }
    std::string tree_path() const { return system + "/KORVALD.HCB"; }

    void put_list(const std::string& bytes) const;
    void put_tree(const std::string& bytes) const;
};

bool file_exists(const std::string& path);
std::string file_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::string& bytes);
std::vector<std::string> names_in(const std::string& dir);  // sorted, no . and ..
void remove_all(const std::string& path);

struct run_options {
    std::string key = "Y";               // standard input
    std::vector<std::string> env;        // NAME=VALUE added to the environment
    long kill_after_calls = 0;           // with the kill shim: SIGKILL after this call
    bool count_calls = false;            // with the kill shim: count the calls
                                         // and log their names, one a line
    long kill_after_microseconds = -1;   // SIGKILL from outside after this long
    std::string preload;                 // a shim to preload instead of the kill shim
    unsigned timeout_seconds = 300;      // a run still going then has hung
};

struct run_result {
    bool exited = false;
    int code = -1;                // the exit code, when it exited
    int signal = 0;               // the signal that ended it, otherwise
    bool hung = false;            // ended by the time-out
    std::string output;           // standard output (its last 4 MiB when longer)
    uint64_t output_size = 0;
    std::string error_output;     // standard error: must stay empty
    long calls = -1;              // with count_calls: file-changing calls made
    std::vector<std::string> call_names;  // with count_calls: each call's name
};

// Runs the built veltrim in the station and waits for its end.
run_result run_veltrim(const station_dir& station, const run_options& options = run_options());
