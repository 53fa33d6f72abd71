// Writes to the tree file, gathered so that a run asks the system far less
// often than once per record.
//
// An insert writes a new record at the end of the file and then its
// parent's link, both 23 bytes.  Here new records gather in a block that
// is written with two pwrites, first without the links between its
// records (so that a write cut short leaves no link past the end), then
// whole.  A write to a record already on disk is split by what it changes:
// its texts and status go out at once (they point nowhere), and each link
// it changes is held in a table.  Held links are written only after the
// blocks they may point into, sorted by offset, those near one another in
// one pwrite, so that a record still reaches the file before any link to
// it.  Links stay held across blocks until the table fills or the records
// written since the last links reach unlinked_most bytes: in a random list
// nearly every parent lies somewhere in the whole file, and each write of
// the held links rewrites the stretches between them.
//
// Reads see the file as if every write had been made: the bytes on disk,
// the block, and the held links over them.
//
// Everything held is written by flush(): at sync, at close, and at every
// end of the run except a signal, which abandons it (the list is then kept,
// as after any stop before the tree is synced).  A stop between a block and
// its links leaves the records written since the last links unlinked, all
// within the file's last unlinked_most + block_bytes bytes; the list still
// holds them.  When the block cannot be written whole, the file is cut back
// to where the block began and its records are written one at a time, so
// that a full disk keeps every insert that fitted.
//
// Memory is fixed: the block, a scratch block, the table of held links and
// the packed head of the file (tree_head.h), which serves most reads.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "tree_disk.h"
#include "tree_head.h"

class tree_writes {
public:
#ifdef KORVALD_SMALL_TREE_MEMORY
    // A build for the tests, where a short list fills blocks and the table
    // of links and outgrows the head.
    static constexpr uint32_t block_bytes = 64;
    static constexpr uint32_t link_slots = 8;
    static constexpr uint64_t unlinked_most = 200;
#else
    static constexpr uint32_t block_bytes = 64 * 1024;
    static constexpr uint32_t link_slots = 1u << 15;
    static constexpr uint64_t unlinked_most = 1024 * 1024;
#endif
    static_assert((link_slots & (link_slots - 1)) == 0, "a power of two");
    static constexpr uint32_t links_most = link_slots / 4 * 3;

    // The disk gives the bytes on disk; its length is the length on disk.
    // The head of the file is read into memory here.
    void attach(int fd, tree_disk* disk);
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

    // Writes the block, then the held links.  False when anything could
    // not be written; nothing stays held either way.
    bool flush();

private:
    bool write_through(const uint8_t* bytes, uint32_t count, uint64_t offset);
    bool write_on_disk_record(const uint8_t* raw, uint64_t offset);
    bool hold_link(uint32_t at, const uint8_t value[4]);
    bool gather(const uint8_t* bytes, uint32_t count, uint64_t offset);
    bool write_out_block();
    bool write_block_or_by_records(uint64_t* lost_from, uint64_t* lost_to);
    bool write_all_links(uint64_t lost_from, uint64_t lost_to);
    bool write_block();
    bool write_block_by_records();
    bool write_links(uint64_t lost_from, uint64_t lost_to);
    uint32_t run_from(uint32_t first, uint32_t count) const;
    bool write_run(uint32_t first, uint32_t last, uint64_t lost_from, uint64_t lost_to);
    void forget_links();
    void overlay_links(uint8_t* buffer, uint32_t count, uint64_t offset) const;
    void remember(const uint8_t* raw, uint64_t offset);
    void forget_overlapping(uint64_t offset, uint32_t count);

    int fd_ = -1;
    tree_disk* disk_ = nullptr;
    tree_head head_;
    uint64_t block_start_ = 0;  // the length on disk; the block starts there
    uint32_t block_used_ = 0;
    uint32_t links_held_ = 0;
    uint64_t linked_up_to_ = 0;  // the length on disk when the links were last written
    // The last whole record read or written below the block, as the file
    // reads: the base that a write to it is compared with.
    uint64_t remembered_at_ = UINT64_MAX;
    uint8_t remembered_[23] = {};
};
