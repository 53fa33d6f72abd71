// SPDX-License-Identifier: MIT
// An in-memory stand-in for veltrim's platform: a station directory held in
// memory, a console that records every byte, keys from a queue, and faults
// that can be injected at any call.  Tests link it in place of a real
// platform layer.
#pragma once

#include <stdint.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace memory_platform {

// The platform calls, by kind, for fault injection and the call log.
enum class call {
    open_list,
    list_is_writable,
    create_new_list,
    replace_list,
    delete_list,
    open_tree,
    create_temp,
    read,
    write,
    seek,
    length,
    sync,
    close,
    find_station_file,
    open_station_file,
    create_station_file,
    rename_file,
    delete_file,
    flush_directory,
    truncate,
    open_existing_tree,
    find_journal,
    open_journal,
    create_journal,
    delete_journal,
    flush_tree_directory,
    redo_pending,
};

struct file {
    std::string bytes;
    bool read_only = false;
    bool usable = true;  // false: a directory, FIFO or dangling link of that name
    int node = 0;        // the file behind the name, for the power-cut model; 0: not yet known
};

// ---- The power-cut model ------------------------------------------------------
//
// Each file has, beside its live bytes, the bytes its last sync made durable;
// each directory operation (create, rename over, delete) is durable only once
// a directory sync follows it.  A cut keeps either what was made durable, or
// every directory operation with only the synced bytes, or any subset of the
// directory operations not yet made durable (a disk may write them in any
// order).

// The steps of replace_list, in the order the platform layers take them:
// the new list's bytes synced, the rename over the list, the directory synced.
enum class replace_step { sync_contents, rename, sync_directory };

enum class cut_kind { synced_only, directory_kept, directory_reordered };

struct directory_op {
    enum action { create, rename, remove };
    action what = create;
    std::string name;  // for rename: the old name
    std::string to;    // for rename: the new name
    int node = 0;
};

struct disk_model {
    std::map<std::string, int> durable_names;    // entries a directory sync made durable
    std::map<int, std::string> durable_bytes;    // node to the bytes its last sync wrote
    std::vector<directory_op> pending;           // since the last directory sync
    std::map<int, std::set<uint64_t>> unsynced;  // node to the sectors written since its sync
    int next_node = 1;
};

// A station's files by name, as a power cut leaves them.
using disk_state = std::map<std::string, std::string>;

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
    // ... and, when persistent is set, every numbered call after it fails too
    // (a disk gone bad).
    bool persistent = false;
    // Only calls of this kind are numbered, when set.
    bool only_kind = false;
    call kind = call::read;
    // Writes fail once the files hold this many bytes in all (-1: no limit).
    int64_t disk_capacity = -1;
};

struct station {
    bool has_system = true;
    bool in_use = false;                // another run holds the station
    bool tree_in_use = false;           // another program holds the tree file
    std::map<std::string, file> files;  // by name (station_names.h), any case
    std::deque<int> keys;               // key bytes; empty means end of input
    std::string console;                // every byte written to the console
    std::vector<std::string> log;       // one line per call that changed a file
    fault_plan faults;
    int64_t calls_made = 0;  // numbered calls so far
    int temps_created = 0;
    int max_open = 0;  // most handles open at once

    disk_model disk;
    std::vector<replace_step> replace_steps = {replace_step::sync_contents, replace_step::rename,
                                               replace_step::sync_directory};
    // flush_tree_directory makes the tree's and the journal's names durable
    // (the directory that holds the tree, which a symlink may put apart from
    // the list's); with this unset, a faulty layer's, only the journal's.
    bool flush_keeps_tree_name = true;
    // The tree file's length limit (tree_length_limit), below 2^31 to try
    // a file system's smaller one.
    uint32_t tree_length_limit = 0x7FFFFFFF;
    // Every platform call, and each step inside replace_list and open_tree,
    // is a cut point, numbered from 1; the power goes at this one (0: never),
    // which throws process_crash before the call or step is made.
    int64_t power_cut_at = 0;
    int64_t cut_points = 0;

    // Whether the disk behind the power-cut model is kept (durable bytes and
    // names, sectors written since a sync); a test that cuts no power may
    // leave it off, the fuzz targets do.
    bool disk_modelled = true;

    // The tree store's memory: at most this many bytes, reached by its
    // address (a flat host) or by copies only (as on DOS).  A few hundred
    // bytes make short lists outgrow it.
    uint32_t tree_memory_bytes = 4 * 1024 * 1024;
    bool tree_memory_flat = true;
    uint32_t tree_memory_wanted = 0;  // what the store asked for last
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

// Makes every file and name of the station durable, as a disk that has been
// at rest; called once a test has put its files in place.
void settle_disk();

// The states a power cut of this kind leaves, each a station's files.
std::vector<disk_state> after_power_cut(cut_kind kind);

// The states a power cut leaves when the disk also keeps any subset of the
// 512-byte sectors written since each file's last sync (sector_cut.h): over
// the names of the last directory sync, or over every name as it stands.
// Subsets are drawn from seed where they are many.
std::vector<disk_state> after_power_cut_by_sectors(bool names_kept, uint64_t seed);

// Names of temporary files (buckets) that still exist.
std::vector<std::string> leftover_temps();

}  // namespace memory_platform
