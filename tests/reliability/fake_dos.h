// SPDX-License-Identifier: MIT
// An in-memory MS-DOS for the DOS layer of the converter: the INT 21h file
// functions of dos_files.h over a disk held in memory, with a console on
// handles 0 and 1.  Any one file function can be made to fail at its Nth
// call, or the machine to stop dead just before it (a power cut or a reset:
// open files are simply gone, every file stays as the calls left it).  The
// disk can fill up, either honestly (a short write) or as DOSBox does on a
// full host disk (the write reports success and the bytes are lost).  A
// break can come before any one call, as DOS with BREAK ON checks for one:
// DOS then calls the program's break handler.  Standard output can be the
// console device, whose raw mode the fake follows.
#pragma once

#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace fake_dos {

// The file functions, for fault injection and the figures.
enum class function {
    open,
    create,
    read,
    write,
    seek,
    commit,
    close,
    remove,
    rename,
    flush,
    exists,
    find_first,
    find_next,
};
const char* function_name(function f);
constexpr int function_count = 13;

// Thrown when a planned stop ends the machine before a call.
struct machine_stop {};

struct machine {
    std::map<std::string, std::string> files;  // "SYSTEM\KORVALD.HBB" and so on
    std::string input;                         // standard input, byte by byte
    std::string console;                       // what went to standard output

    // The call of file functions (console handles not counted) with this
    // number, counted from 1, fails; or, with stop, the machine stops dead
    // instead of making it.  0: none.
    int64_t fail_call = 0;
    bool stop = false;
    int64_t calls_made = 0;
    function planned = function::open;  // the function of the planned call, once made
    std::string planned_path;           // the file of the planned open, write or seek, once made
    int64_t calls_by_function[function_count] = {};

    // Names that are directories, not files: 43h00h finds them as such, and
    // 3Dh and 41h refuse them.  Files marked read-only: 3Dh for writing and
    // 41h refuse them until 43h01h clears the mark.
    std::set<std::string> directories;
    std::set<std::string> read_only;

    std::string undeletable;      // a path whose deletion fails ...
    int undeletable_attempt = 0;  // ... at this attempt, counted from 1 (0: at every one)
    int deletion_attempts = 0;    // of that path so far

    int64_t disk_capacity = -1;  // bytes of all files together; -1: no limit
    // The greatest length each file (by path) has had, as its writes left it.
    std::map<std::string, uint64_t> longest;
    bool silent_full_disk = false;
    // The write (40h to a file, counted from 1) whose bytes are lost once,
    // though it reports them all written, as DOSBox can lose them; 0: none.
    int64_t lost_write = 0;
    int64_t file_writes = 0;           // 40h calls to files so far
    std::string lost_write_path;       // the file whose write was lost
    uint32_t lost_write_at = 0;        // where in it
    bool lost_write_appended = false;  // at or past the file's end
    uint32_t lost_write_count = 0;     // and how many bytes

    // The power-cut model.  A file's bytes and its directory entry (its
    // length) reach the disk by the close or commit (68h) of a handle that
    // wrote to it; a new file's entry is on the disk only from then on.
    // Renames and deletions write the directory at once.
    std::map<std::string, std::string> written_out;  // each file as last written out
    std::set<std::string> entry_on_disk;             // files whose entry is on the disk

    // With a handler, the planned call raises a break instead of failing:
    // the handler runs before the call, which DOS makes if it returns.
    void (*break_handler)() = nullptr;

    // Standard output's device information word (bit 7: a device, bit 5:
    // raw mode; a file on drive C: by default), and what went to it in raw
    // mode.
    uint16_t output_information = 0x0002;
    std::string raw_console;

    // Far memory of the program's block above its segment (far_memory.h):
    // enough for every tree of the tests unless a test makes it small.
    uint32_t far_bytes = 1 << 20;
    std::vector<uint8_t> far_memory;

    // An XMS driver (xms.h), when xms_driver is set: its free KiB, in one
    // block, and the blocks allocated, by handle.  A move of an odd length or
    // past a block's end, or with a handle that is not allocated, throws: a
    // driver would refuse it and the bytes would be lost.
    // xms_refuses: the driver refuses every allocation although it reports
    // free memory (its handles are used up, say).
    bool xms_driver = false;
    uint32_t xms_free_kib = 0;
    bool xms_refuses = false;
    std::map<uint16_t, std::vector<uint8_t>> xms_blocks;
};

// Makes every file as it stands durable, as a disk at rest; called once a
// test has put its files in place.
void settle_disk();

enum class cut_kind {
    synced_only,     // only files whose entry is on the disk, as last written out
    directory_kept,  // every file that exists, as last written out
};

// The files, by path, that a power cut of this kind leaves.
std::map<std::string, std::string> after_power_cut(cut_kind kind);

machine& current();

// A machine with no files and no open handles.
void reset();

// What a reset of the machine does: every open handle is gone, and the next
// program reads standard input from its start.  Files stay.
void drop_open_handles();

// Runs the program to its end, or until a planned stop; true when the
// machine stopped.
bool stops_during(int (*program)());

// Names in SYSTEM (without the directory), sorted.
std::vector<std::string> system_files();

}  // namespace fake_dos
