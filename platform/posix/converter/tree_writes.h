// Writes to the tree file, gathered so that a run asks the system far less
// often than once per record.
//
// An insert writes a new record at the end of the file and then its
// parent's link, both 23 bytes.  Here new records gather in a block that
// is written with two pwrites, first without the links between its
// records (so that a write cut short leaves no link past the end), then
// whole; writes to records already on disk (a link to a new record, an
// update in place) are held in a table and written only after the block
// they may point into, those near one another in one pwrite, so that a
// record still reaches the file before any link to it.  Reads see the file as if every write had
// been made: the bytes on disk, the block, and the held writes over them.
//
// Everything held is written by flush(): at sync, at close, and at every
// end of the run except a signal, which abandons it (the list is then kept,
// as after any stop before the tree is synced).  When the block cannot be
// written whole, the file is cut back to where the block began and its
// records are written one at a time, each before the link to it, so that a
// full disk keeps every insert that fitted.
//
// Memory is fixed: the block, the table of held writes and a bitmap of the
// 32-byte granules they cover (only the pages of it that get touched
// become resident).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "tree_mapping.h"

class tree_writes {
public:
    static constexpr uint32_t block_bytes = 64 * 1024;
    static constexpr uint32_t held_most = 4096;

    // The mapping gives the bytes on disk; its length is the length on disk.
    void attach(int fd, tree_mapping* disk);
    // Drops whatever is held without writing it.
    void abandon();

    // The file's length with every write counted.
    uint64_t length() const { return block_start_ + block_used_; }

    // Like pread over the file as written: the bytes read, 0 at the end,
    // -1 on an error.
    ssize_t read(void* buffer, uint32_t count, uint64_t offset);

    // Like a pwrite of every byte; false when a write the call had to make
    // failed.
    bool write(const void* bytes, uint32_t count, uint64_t offset);

    // Writes the block, then the held writes.  False when anything could
    // not be written; nothing stays held either way.
    bool flush();

private:
    bool write_through(const uint8_t* bytes, uint32_t count, uint64_t offset);
    bool hold(const uint8_t* bytes, uint64_t offset);
    bool gather(const uint8_t* bytes, uint32_t count, uint64_t offset);
    bool write_held(uint64_t lost_from, uint64_t lost_to);
    uint32_t run_from(const uint16_t* order, uint32_t first) const;
    bool write_run(const uint16_t* order, uint32_t first, uint32_t last, uint64_t lost_from,
                   uint64_t lost_to);
    bool write_block();
    bool write_block_by_records();
    void forget_held();
    void overlay_held(uint8_t* buffer, uint32_t count, uint64_t offset);
    bool marks_any(uint64_t offset, uint32_t count) const;

    int fd_ = -1;
    tree_mapping* disk_ = nullptr;
    uint64_t block_start_ = 0;  // the length on disk; the block starts there
    uint32_t block_used_ = 0;
    uint32_t held_count_ = 0;
};
