// The files the converter has open, and what each one is, so that closing a
// bucket removes its file and the end of the process, however it comes,
// closes everything and removes every bucket and an unfinished new list.
#pragma once

#include <stdint.h>

namespace dos_layer {

enum class file_role : uint8_t { none, plain, bucket, new_list };

// Records a handle DOS has just opened; false (and the handle closed again)
// when it is beyond the table, which the converter's 13 files never reach.
bool track(int handle, file_role role, uint16_t bucket_number = 0);

// Whether the handle is one that the converter opened and has not closed.
bool is_open(int handle);

// Takes the handle out of the table without closing it.
void forget(int handle);

// Closes the handle; a bucket's file and an unfinished new list go as well.
void close_and_remove(int handle);

// close_and_remove for every handle still open.
void close_all();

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
