// SPDX-License-Identifier: MIT
// The DOS file functions the converter's layer uses, one INT 21h function
// each.  Paths are zero-terminated and relative to the current directory;
// handles are DOS handles; an error code is DOS's extended error code.
#pragma once

#include <stdint.h>

namespace dos {

constexpr uint16_t error_file_not_found = 0x02;
constexpr uint16_t error_path_not_found = 0x03;
constexpr uint16_t error_file_exists = 0x50;

constexpr uint8_t access_read = 0;
constexpr uint8_t access_write = 1;
constexpr uint8_t access_read_write = 2;

// 3Dh: opens an existing file; -1 and *error on failure.
int open_file(const char* path, uint8_t access, uint16_t* error);

// 5Bh: creates a new, empty, ordinary file, open for reading and writing;
// fails (error_file_exists) when the name is taken.  Never truncates.
int create_new_file(const char* path, uint16_t* error);

// 3Fh and 40h: at most 0xFFFF bytes at the file position.  The count of
// bytes moved, or -1.  A write of 0 bytes would truncate the file there, so
// callers never ask for one.
int32_t read_file(int handle, void* buffer, uint16_t count);
int32_t write_file(int handle, const void* bytes, uint16_t count);

// 42h: moves the file position to offset from the start (0), the current
// position (1) or the end (2); *position receives the new position.
bool seek_file(int handle, uint8_t origin, uint32_t offset, uint32_t* position);

// 68h: writes DOS's buffers of the file to disk and updates its directory
// entry (DOS 3.3).
bool commit_file(int handle);

// 3Eh, 41h, 56h (fails when the new name exists).
bool close_file(int handle);
bool delete_file(const char* path);
bool rename_file(const char* from, const char* to);

// 0Dh: writes every modified disk buffer, so that what came before reaches
// the disk before what follows.
void flush_buffers();

// 43h00h, told apart: a file there, a directory (or volume label), none
// (file or path not found), or no answer (any other error: a drive not
// ready, access denied).
enum class lookup : uint8_t { found, directory, none, unknown };
lookup look_up(const char* path);

// Whether a file (or directory) of that name exists.
inline bool file_exists(const char* path) {
    lookup found = look_up(path);
    return found == lookup::found || found == lookup::directory;
}

// Whether an ordinary file (not a directory) of that name exists.
inline bool is_file(const char* path) { return look_up(path) == lookup::found; }

// 43h00h and 43h01h: clears the read-only attribute of a file, keeping the
// others, so that it can be deleted; false when there is no such file.
bool make_writable(const char* path);

// 1Ah, 4Eh: finds the first ordinary file that matches a pattern with
// wildcards; its name (without the directory) goes to name, 13 bytes with
// its terminating zero.  4Fh: the next one of the same search.
bool find_first_file(const char* pattern, char* name);
bool find_next_file(char* name);

// 4400h: whether the handle is the console's input device.
bool is_console_input(int handle);

// 4400h and 4401h: the device information word of a handle (bit 7: a
// device; bit 5: raw mode), and setting it for a device.
constexpr uint16_t device_bit = 0x80;
constexpr uint16_t raw_mode_bit = 0x20;
bool device_information(int handle, uint16_t* information);
bool set_device_information(int handle, uint16_t information);

// 07h: one key from the console, without echo; Ctrl-C is not checked.
uint8_t read_console_key();

// 25h: points an interrupt vector at a routine of this program's segment.
void set_vector(uint8_t vector, void (*routine)());

}  // namespace dos
