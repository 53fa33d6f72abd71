// SPDX-License-Identifier: MIT
// Read-only access to a home-call tree file, one 23-byte record at a time,
// from reads of the file in pieces of 64 KiB or more: the whole file read
// into memory at once when it fits (load_whole), or else the pieces the
// records lie in, kept in a bounded set.  The host's calls are those of
// tree_file.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "hcb_descent.h"
#include "hcb_record.h"
#include "native_file.h"

// whole: all 23 bytes were there; short_read: the file ends before the
// record does (a free place); failed: the read itself failed.
using read_status = hcb_read_result;

// The longest file read into memory whole; a longer one is read piece by
// piece as its records are asked for.
constexpr uint64_t whole_read_most = uint64_t(256) << 20;
// The size of every read of the file (the last one of a file ends sooner).
constexpr size_t read_piece = size_t(64) << 10;

class tree_reader {
public:
    tree_reader() = default;
    tree_reader(const tree_reader&) = delete;
    tree_reader& operator=(const tree_reader&) = delete;
    ~tree_reader();

    // Opens a regular file for reading and takes its length.  On failure
    // error() holds the errno value.
    bool open(const char* path);
    // Reads through a file that the caller holds open (and closes): the
    // file a lock is held on.
    bool use(native_file held);

    // Reads the whole file into memory when it is no longer than
    // whole_read_most, so that nothing more is read from the file; true when
    // it did.  A read error is kept for read() to report.
    bool load_whole();
    bool loaded_whole() const { return whole_loaded; }

    uint64_t length() const { return file_length; }
    int error() const { return last_error; }
    // The open found a FIFO, a device or the like, not a file on disk.
    bool not_regular_file() const { return not_regular; }

    // Reads the record that starts at offset into raw.
    read_status read(uint64_t offset, uint8_t raw[hcb_record_size]) {
        return read_span(offset, raw, hcb_record_size);
    }
    // Reads count bytes at offset: whole when all were there, short_read
    // when the file ends first.
    read_status read_span(uint64_t offset, uint8_t* bytes, size_t count);

    // The length as the descent takes it: no record starts at or past 2^31,
    // so a longer file is given as 0xFFFFFFFF with the same outcome.
    uint32_t descent_length() const {
        return file_length < 0xFFFFFFFFu ? uint32_t(file_length) : 0xFFFFFFFFu;
    }

private:
    struct piece {
        uint64_t index = UINT64_MAX;  // which piece of the file it holds
        size_t size = 0;              // its bytes (fewer at the end of the file)
        std::vector<uint8_t> bytes;
    };

    const piece* piece_at(uint64_t index);

    native_file file = no_native_file;
    bool owned = false;
    uint64_t file_length = 0;
    int last_error = 0;
    bool not_regular = false;
    bool whole_loaded = false;
    bool load_failed = false;
    std::vector<uint8_t> whole;
    std::vector<piece> pieces;  // direct-mapped by piece index
};
