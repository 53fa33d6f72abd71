// The files the converter has open, and what each one is, so that closing a
// bucket removes its file and the end of the process, however it comes,
// closes everything and removes every bucket and an unfinished new list.
// A file leaves the table only once its close (and its deletion) is done:
// a break on either call finds it still there, and the end finishes it.
//
// The table also follows each file's position and the end of what the
// converter wrote to it.  DOSBox writes through the host's buffered files
// and drops a full host disk's error when it flushes them, so bytes can
// vanish without a failed 40h; a file that ends before the end of what was
// written to it has lost bytes, and the layer reports that as a failure.
#pragma once

#include <stdint.h>

namespace dos_layer {

enum class file_role : uint8_t { none, plain, tree, bucket, new_list };

struct open_file {
    file_role role;
    uint16_t bucket_number;
    uint32_t position;         // where the next read or write happens
    uint32_t written_to;       // the end of the furthest write
    bool closed;               // closed, its deletion still to come
};

// Records a handle DOS has just opened; false (and the handle closed again)
// when it is beyond the table, which the converter's 13 files never reach.
bool track(int handle, file_role role, uint16_t bucket_number = 0);

// The entry of a handle that the converter opened and has not closed, or
// null.
open_file* find(int handle);

// Takes the handle out of the table without closing it.
void forget(int handle);

// Closes the handle; a bucket's file and an unfinished new list go as well.
void close_and_remove(int handle);

// close_and_remove for every handle still open.
void close_all();

// Whether the file of that name, on disk, holds at least bytes bytes.
bool holds_at_least(const char* path, uint32_t bytes);

// The paths of the station's files, and of bucket number n (into a buffer of
// bucket_path_size characters).
extern const char list_path[];
extern const char new_list_path[];
extern const char old_list_path[];
extern const char tree_path[];
extern const char bucket_pattern[];
constexpr int bucket_path_size = 20;
void bucket_path(uint16_t number, char* path);

}  // namespace dos_layer
