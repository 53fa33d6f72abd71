// SPDX-License-Identifier: MIT
// The sizes of the tree store's buffers in the program's own memory, set
// per platform by its build (the DOS program has a few KiB to spare; a
// test build makes them a few records large, so that short lists fill
// blocks and tables).  The tree memory itself is the platform's choice
// (platform::tree_memory_reserve).
#pragma once

#include <stdint.h>

#include "hcb_record.h"

#if defined(KORVALD_SMALL_TREE_MEMORY)
#define KORVALD_TREE_BLOCK_RECORDS 3
#define KORVALD_TREE_LINK_SLOTS 8
#define KORVALD_TREE_UNLINKED_MOST 200
#define KORVALD_TREE_CACHE_RECORDS 2
#define KORVALD_TREE_JOURNAL_MOST 300
#define KORVALD_TREE_JOURNAL_SHARE 0
#endif

#ifndef KORVALD_TREE_BLOCK_RECORDS
#define KORVALD_TREE_BLOCK_RECORDS 2849  // 64 KiB less 9 bytes
#endif
#ifndef KORVALD_TREE_LINK_SLOTS
#define KORVALD_TREE_LINK_SLOTS 4096
#endif
#ifndef KORVALD_TREE_CACHE_RECORDS
#define KORVALD_TREE_CACHE_RECORDS 32768
#endif
#ifndef KORVALD_TREE_JOURNAL_MOST
#define KORVALD_TREE_JOURNAL_MOST (1024u * 1024u)
#endif
#ifndef KORVALD_TREE_JOURNAL_SHARE
#define KORVALD_TREE_JOURNAL_SHARE 100
#endif
#ifndef KORVALD_TREE_GAP_RECORDS
#define KORVALD_TREE_GAP_RECORDS 0
#endif
#ifndef KORVALD_TREE_LINKS_ALONE
#define KORVALD_TREE_LINKS_ALONE 1
#endif
#ifndef KORVALD_TREE_SPAN_RECORDS
#define KORVALD_TREE_SPAN_RECORDS 4
#endif
#ifndef KORVALD_TREE_JOURNAL_BUFFER
#define KORVALD_TREE_JOURNAL_BUFFER 4096
#endif
#ifndef KORVALD_TREE_UNLINKED_MOST
#define KORVALD_TREE_UNLINKED_MOST (1024u * 1024u)
#endif

namespace tree_store_sizes {

// New records gathered before they are written; the same buffer carries
// the writes into records on disk.
constexpr uint32_t block_records = KORVALD_TREE_BLOCK_RECORDS;
// Links held for records on disk that the tree memory does not hold; a
// power of two.
constexpr uint32_t link_slots = KORVALD_TREE_LINK_SLOTS;
// Bytes of new records on disk whose links may wait; a stop leaves at most
// these and one block unlinked.
constexpr uint32_t unlinked_most = KORVALD_TREE_UNLINKED_MOST;
// The journal's bound: at most journal_most bytes, or the tree's length
// divided by journal_share where that is more (0: journal_most alone).
constexpr uint32_t journal_most = KORVALD_TREE_JOURNAL_MOST;
constexpr uint32_t journal_share = KORVALD_TREE_JOURNAL_SHARE;
// The journal's entries gathered before they are written.
constexpr uint32_t journal_buffer = KORVALD_TREE_JOURNAL_BUFFER;
// Unchanged records between two changed ones that are written with them in
// one write: none on a host (bytes written), more on DOS (calls).
constexpr uint32_t gap_records = KORVALD_TREE_GAP_RECORDS;
// Records one write of changes spans at most.  A changed record alone
// writes its links alone (8 bytes) where only they changed; a span writes
// the records after its first whole: fewer calls, more bytes.  A host
// keeps spans short, so that a run writes less than twice the tree's size
// (bench_writes); DOS spans the block (calls).
constexpr uint32_t span_records = KORVALD_TREE_SPAN_RECORDS;
// Whether a record whose links alone changed writes them alone: the head
// then keeps a second bit a record (its texts changed).  Not on DOS, whose
// spans are whole records (calls count there, and its code's room).
constexpr bool links_alone = KORVALD_TREE_LINKS_ALONE != 0;
// Records kept unpacked beside the head, the last read of each place
// number modulo this (the levels near the root); 0 for none.
constexpr uint32_t cache_records = KORVALD_TREE_CACHE_RECORDS;
// Whether texts are unpacked two characters at a time, from a table of
// 2.8 KiB: where records are kept unpacked too, that is, not on DOS.
constexpr bool unpack_table = cache_records > 0;

// The memory budget of a run: 4 MiB for the program (its code, stack and
// buffers) and 16 bytes a record of the tree, 64 MiB at most on a host.
// The tree memory asked for is the 16 bytes a record for every record the
// tree may come to hold (the packed head takes about 14 of them, records
// it holds whole the rest), at most memory_most, the largest request an
// XMS 2.0 block can answer; a host grants host_memory_most of it at most,
// the rest of its 64 MiB being the program's.  The test build grants five
// records.
constexpr uint32_t memory_per_record = 16;
constexpr uint32_t memory_most = 0xFFFFu * 1024u;

// The tree memory asked for by a tree of tree_bytes that may gain
// new_records_most records: one record more for a fragment's place, at
// most memory_most.
constexpr uint32_t memory_wanted(uint32_t tree_bytes, uint32_t new_records_most) {
    constexpr uint32_t records_most = memory_most / memory_per_record;
    uint32_t more = new_records_most < records_most ? new_records_most : records_most;
    uint32_t records = tree_bytes / hcb_record_size + 1 + more;  // no overflow
    return (records < records_most ? records : records_most) * memory_per_record;
}

#if defined(KORVALD_SMALL_TREE_MEMORY)
constexpr uint32_t host_memory_most = 5 * 14 + 4;
#else
constexpr uint32_t host_memory_most = 60u * 1024 * 1024;
#endif

static_assert((link_slots & (link_slots - 1)) == 0, "a power of two");

}  // namespace tree_store_sizes
