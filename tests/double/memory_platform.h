// An in-memory stand-in for veltrim's platform: a station directory held in
// memory, a console that records every byte, keys from a queue, and faults
// that can be injected at any call.  Tests link it in place of a real
// platform layer.
#pragma once

#include <stdint.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace memory_platform {

// The platform calls, by kind, for fault injection and the call log.
enum class call {
    open_list, list_is_writable, create_new_list, replace_list, delete_list,
    open_tree, create_temp, read, write, seek, length, sync, close, recover_list,
};

struct file {
    std::string bytes;
    bool read_only = false;
};

// Thrown by exit_process: the process has ended with this code.
struct process_exit {
    int code;
};

// Thrown when an injected crash stops the process: nothing is cleaned up.
struct process_crash {};

struct fault_plan {
    // The calls are numbered from 1 in the order they are made.  The call
    // with this number fails (returns its failure value) ...
    int64_t fail_call = 0;
    // ... or, when crash is set, the process stops dead instead of making it.
    bool crash = false;
    // Only calls of this kind are numbered, when set.
    bool only_kind = false;
    call kind = call::read;
    // Writes fail once the files hold this many bytes in all (-1: no limit).
    int64_t disk_capacity = -1;
};

struct station {
    bool has_system = true;
    bool in_use = false;                // another run holds the station
    std::map<std::string, file> files;  // KORVALD.HBB, KORVALD.HCB, KORVALD.HBN
    std::deque<int> keys;               // key bytes; empty means end of input
    std::string console;                // every byte written to the console
    std::vector<std::string> log;       // one line per call that changed a file
    fault_plan faults;
    int64_t calls_made = 0;             // numbered calls so far
    int temps_created = 0;
    int max_open = 0;                   // most handles open at once
};

// The station the platform works on; reset() empties it.
station& current();
void reset();

// Runs veltrim_run() as a process would: returns its exit code, or throws
// process_crash when an injected crash stopped it.
int run_veltrim();

// Plans the nth call of this kind from now on to fail (or, with crash, to
// stop the process dead).
void fail_nth(call kind, int64_t nth, bool crash = false);

// Names of temporary files (buckets) that still exist.
std::vector<std::string> leftover_temps();

}  // namespace memory_platform
