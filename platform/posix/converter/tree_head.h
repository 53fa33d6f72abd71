// The first records of the tree file held in memory, 14 bytes each instead
// of 23, so that most of a descent is read without a system call.
//
// A descent reads one record per level, and the records appended first
// are the levels near the root: for a list in random order, the first
// 200,000 records of a 1,000,000-record tree hold all but about 1.6 of the
// 25 records a descent reads.  The process's resident memory is bounded
// (under 4 MiB), so the head is kept packed: each text field, up to six
// capitals, digits or underscores and zeros after them, as a number below
// 38^6; each link, -1 or a multiple of 23, as the record's number plus one
// in 24 bits.  A record that does not pack so exactly (a status other than
// 0, other bytes, a link elsewhere) is marked as not held, and its reads go
// to the file.
//
// The head is the file as written, not as on disk: every write to a record
// it holds passes through put() or forget().
#pragma once

#include <stdint.h>

#include "tree_disk.h"

class tree_head {
public:
#ifdef KORVALD_SMALL_TREE_MEMORY
    static constexpr uint32_t records_most = 5;  // a build for the tests
#else
    static constexpr uint32_t records_most = 184 * 1024;
#endif

    // Takes in the records at the start of the file from the disk, using
    // buffer (buffer_bytes, at least one record) to read them.  Stops at the
    // first read that fails: those records are then read from the file.
    void load(const tree_disk& disk, uint8_t* buffer, uint32_t buffer_bytes);

    // The record numbered index, when held: its 23 bytes into raw.
    bool get(uint64_t index, uint8_t* raw) const;
    // The record numbered index now reads raw: held anew, or marked as not
    // held when it does not pack.  The record right after the last one held
    // extends the head while there is room.
    void put(uint64_t index, const uint8_t* raw);
    // Bytes [offset, offset + count) changed otherwise: the records they
    // touch are no longer held.
    void forget(uint64_t offset, uint32_t count);
    // The file was cut back to end: records past it are gone.
    void cut_to(uint64_t end);

private:
    uint32_t count_ = 0;
};
