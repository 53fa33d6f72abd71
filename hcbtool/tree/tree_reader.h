// SPDX-License-Identifier: MIT
// Read-only access to a home-call tree file, one 23-byte record at a time.
#pragma once

#include <stdint.h>

#include "hcb_descent.h"
#include "hcb_record.h"
#include "native_file.h"

// whole: all 23 bytes were there; short_read: the file ends before the
// record does (a free place); failed: the read itself failed.
using read_status = hcb_read_result;

class tree_reader {
public:
    tree_reader() = default;
    tree_reader(const tree_reader&) = delete;
    tree_reader& operator=(const tree_reader&) = delete;
    ~tree_reader();

    // Opens a regular file for reading and takes its length.  On failure
    // error() holds the errno value.  Each host's layer supplies open, read
    // and the destructor over its native_file.
    bool open(const char* path);

    uint64_t length() const { return file_length; }
    int error() const { return last_error; }
    // The open found a FIFO, a device or the like, not a file on disk.
    bool not_regular_file() const { return not_regular; }

    // Reads the record that starts at offset into raw.
    read_status read(uint64_t offset, uint8_t raw[hcb_record_size]);

    // The length as the descent takes it: no record starts at or past 2^31,
    // so a longer file is given as 0xFFFFFFFF with the same outcome.
    uint32_t descent_length() const {
        return file_length < 0xFFFFFFFFu ? uint32_t(file_length) : 0xFFFFFFFFu;
    }

private:
    native_file file = no_native_file;
    uint64_t file_length = 0;
    int last_error = 0;
    bool not_regular = false;
};
