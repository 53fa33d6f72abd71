// Gathered writes of the tree file: a block of new records, the texts of
// records on disk at once, and their links held until after the blocks.
#include "tree_writes.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <initializer_list>

#include "hcb_record.h"

namespace {

constexpr uint32_t record = hcb_record_size;
constexpr uint32_t left_at = hcb_left_at;
constexpr uint32_t right_at = hcb_right_at;
constexpr uint32_t link_size = 4;
// Held links this close together are written as one, with the bytes
// between them read back from the disk.
constexpr uint64_t run_gap_most = 16 * 1024;

// A held link: where its four bytes go (0 marks a free slot: no link field
// lies at 0) and what they are.
struct held_link {
    uint32_t at;
    uint8_t value[link_size];
};

uint8_t block[tree_writes::block_bytes];
// The block without its links into itself; then one write of held links
// near one another with the bytes between them.
uint8_t scratch[tree_writes::block_bytes];
uint8_t* const run = scratch;
// Open addressing by the link's offset.  While the links are written the
// table is packed to its front and sorted, then cleared.
held_link links[tree_writes::link_slots];

constexpr uint32_t slot_bits = __builtin_ctz(tree_writes::link_slots);

uint32_t slot_of(uint32_t at) { return (at * 2654435761u) >> (32 - slot_bits); }

// The slot holding the link at `at`, or the free slot where it would go.
held_link* slot_for(uint32_t at) {
    uint32_t s = slot_of(at);
    while (links[s].at != 0 && links[s].at != at) s = (s + 1) & (tree_writes::link_slots - 1);
    return &links[s];
}

int by_place(const void* a, const void* b) {
    uint32_t x = static_cast<const held_link*>(a)->at;
    uint32_t y = static_cast<const held_link*>(b)->at;
    return x < y ? -1 : x > y ? 1 : 0;
}

bool pwrite_all(int fd, const uint8_t* bytes, uint32_t count, uint64_t offset) {
    while (count > 0) {
        ssize_t done = pwrite(fd, bytes, count, off_t(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        count -= uint32_t(done);
        offset += uint64_t(done);
    }
    return true;
}

int64_t link_of(const uint8_t* bytes) {
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                   uint32_t(bytes[3]) << 24);
}

bool leads_into(const uint8_t* bytes, uint64_t from, uint64_t to) {
    int64_t link = link_of(bytes);
    return link >= int64_t(from) && link < int64_t(to);
}

// A copy of a record whose links into [from, to) are taken out: they lead
// to records not yet on disk.
void without_links_into(const uint8_t* raw, uint64_t from, uint64_t to, uint8_t* out) {
    memcpy(out, raw, record);
    for (uint32_t at : {left_at, right_at}) {
        if (leads_into(raw + at, from, to)) memset(out + at, 0xFF, link_size);
    }
}

bool links_to(const uint8_t* raw, uint64_t place) {
    return link_of(raw + left_at) == int64_t(place) || link_of(raw + right_at) == int64_t(place);
}

}  // namespace

void tree_writes::attach(int fd, tree_disk* disk) {
    abandon();
    fd_ = fd;
    disk_ = disk;
    block_start_ = disk->length();
    linked_up_to_ = block_start_;
    head_.load(*disk, scratch, block_bytes);
}

void tree_writes::abandon() {
    block_used_ = 0;
    forget_links();
    remembered_at_ = UINT64_MAX;
}

void tree_writes::forget_links() {
    if (links_held_ > 0) memset(links, 0, sizeof links);
    links_held_ = 0;
}

void tree_writes::remember(const uint8_t* raw, uint64_t offset) {
    memcpy(remembered_, raw, record);
    remembered_at_ = offset;
}

void tree_writes::forget_overlapping(uint64_t offset, uint32_t count) {
    if (remembered_at_ != UINT64_MAX && offset < remembered_at_ + record &&
        remembered_at_ < offset + count) {
        remembered_at_ = UINT64_MAX;
    }
}

// Puts the held links over bytes read from the disk.  Links are held only
// in records at multiples of 23, so only their two fields are looked up.
void tree_writes::overlay_links(uint8_t* buffer, uint32_t count, uint64_t offset) const {
    uint64_t end = offset + count;
    for (uint64_t k = offset / record > 0 ? offset / record - 1 : 0; k * record < end; ++k) {
        for (uint32_t field : {left_at, right_at}) {
            uint64_t at = k * record + field;
            if (at + link_size <= offset || at >= end) continue;
            if (at > UINT32_MAX) return;
            const held_link* held = slot_for(uint32_t(at));
            if (held->at == 0) continue;
            uint64_t from = at > offset ? at : offset;
            uint64_t to = at + link_size < end ? at + link_size : end;
            memcpy(buffer + (from - offset), held->value + (from - at), size_t(to - from));
        }
    }
}

ssize_t tree_writes::read(void* buffer, uint32_t count, uint64_t offset) {
    uint64_t end = length();
    if (offset >= end) return 0;
    uint32_t wanted = uint32_t(count < end - offset ? count : end - offset);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // The head gives a write its base too, so only other reads are remembered.
    if (wanted == record && offset % record == 0 && head_.get(offset / record, out)) {
        return ssize_t(record);
    }
    uint32_t on_disk = 0;
    if (offset < block_start_) {
        uint64_t left = block_start_ - offset;
        on_disk = uint32_t(wanted < left ? wanted : left);
        if (disk_->read(out, on_disk, offset) != ssize_t(on_disk)) return -1;
        if (links_held_ > 0) overlay_links(out, on_disk, offset);
    }
    if (on_disk < wanted) {
        memcpy(out + on_disk, block + (offset + on_disk - block_start_), wanted - on_disk);
    }
    if (wanted == record && offset % record == 0) remember(out, offset);
    return ssize_t(wanted);
}

bool tree_writes::write_through(const uint8_t* bytes, uint32_t count, uint64_t offset) {
    head_.forget(offset, count);
    if (!pwrite_all(fd_, bytes, count, offset)) return false;
    disk_->grow_to(offset + count);
    if (disk_->length() > block_start_) block_start_ = disk_->length();
    return true;
}

// A link held until after the blocks; a full table first writes out all.
bool tree_writes::hold_link(uint32_t at, const uint8_t value[4]) {
    held_link* held = slot_for(at);
    if (held->at == 0) {
        if (links_held_ == links_most) {
            if (!flush()) return false;
            held = slot_for(at);
        }
        held->at = at;
        ++links_held_;
    }
    memcpy(held->value, value, link_size);
    return true;
}

// A whole record on disk, compared with what the file reads there (most
// often the record the descent has just read): changed texts are written
// at once, changed links held.
bool tree_writes::write_on_disk_record(const uint8_t* raw, uint64_t offset) {
    uint8_t now[record];
    if (remembered_at_ == offset) {
        memcpy(now, remembered_, record);
    } else if (!head_.get(offset / record, now) && read(now, record, offset) != ssize_t(record)) {
        forget_overlapping(offset, record);
        return flush() && write_through(raw, record, offset);
    }
    if (memcmp(now, raw, left_at) != 0 && !pwrite_all(fd_, raw, left_at, offset)) {
        remembered_at_ = UINT64_MAX;
        head_.forget(offset, record);
        return false;
    }
    for (uint32_t field : {left_at, right_at}) {
        if (memcmp(now + field, raw + field, link_size) == 0) continue;
        if (!hold_link(uint32_t(offset + field), raw + field)) {
            remembered_at_ = UINT64_MAX;
            return false;
        }
    }
    remember(raw, offset);
    head_.put(offset / record, raw);
    return true;
}

// A write at or after the start of the block, into it when it fits.
bool tree_writes::gather(const uint8_t* bytes, uint32_t count, uint64_t offset) {
    uint64_t from = offset - block_start_;
    if (from > block_used_) return flush() && write_through(bytes, count, offset);
    if (from + count > block_bytes) {
        if (!write_out_block()) return false;
        from = offset - block_start_;
        if (from > 0 || count > block_bytes) return flush() && write_through(bytes, count, offset);
    }
    memcpy(block + from, bytes, count);
    if (from + count > block_used_) block_used_ = uint32_t(from + count);
    if (count == record && offset % record == 0) {
        head_.put(offset / record, bytes);
    } else {
        head_.forget(offset, count);
    }
    return true;
}

bool tree_writes::write(const void* bytes, uint32_t count, uint64_t offset) {
    const uint8_t* raw = static_cast<const uint8_t*>(bytes);
    if (count == 0) return true;
    bool whole_record_on_disk = count == record && offset % record == 0 &&
                                offset + record <= block_start_ && offset + record <= UINT32_MAX;
    if (whole_record_on_disk) return write_on_disk_record(raw, offset);
    forget_overlapping(offset, count);
    if (offset >= block_start_) return gather(raw, count, offset);
    // Across the end on disk (a fragment overwritten), or of another size.
    return flush() && write_through(raw, count, offset);
}

// The held links in the order of their offsets, except those into
// [lost_from, lost_to): records a failed block left off the disk, where
// the disk keeps the link as it was.  Links near one another go out as
// one: the span between them is read from the disk (from the mapping, in
// the head) and written back with them.  The table is empty afterwards.
bool tree_writes::write_links(uint64_t lost_from, uint64_t lost_to) {
    uint32_t count = 0;
    for (uint32_t s = 0; s < link_slots && count < links_held_; ++s) {
        if (links[s].at == 0) continue;
        held_link held = links[s];
        links[s].at = 0;
        links[count++] = held;
    }
    qsort(links, count, sizeof links[0], by_place);
    bool all = true;
    uint32_t k = 0;
    while (k < count) {
        uint32_t last = run_from(k, count);
        all = write_run(k, last, lost_from, lost_to) && all;
        k = last + 1;
    }
    memset(links, 0, sizeof(held_link) * count);
    links_held_ = 0;
    linked_up_to_ = block_start_;
    return all;
}

// The last held link (in order) that joins the one at links[first] in one
// write.
uint32_t tree_writes::run_from(uint32_t first, uint32_t count) const {
    uint64_t start = links[first].at;
    uint32_t last = first;
    while (last + 1 < count) {
        uint64_t next = links[last + 1].at;
        if (next - (uint64_t(links[last].at) + link_size) > run_gap_most) break;
        if (next + link_size - start > block_bytes || next + link_size > block_start_) break;
        ++last;
    }
    return last;
}

bool tree_writes::write_run(uint32_t first, uint32_t last, uint64_t lost_from, uint64_t lost_to) {
    uint64_t start = links[first].at;
    uint32_t span = uint32_t(links[last].at + link_size - start);
    bool joined = last - first >= 2 && disk_->read(run, span, start) == ssize_t(span);
    bool all = true;
    for (uint32_t k = first; k <= last; ++k) {
        const held_link& held = links[k];
        if (leads_into(held.value, lost_from, lost_to)) continue;
        if (joined) {
            memcpy(run + (held.at - start), held.value, link_size);
        } else {
            all = pwrite_all(fd_, held.value, link_size, held.at) && all;
        }
    }
    return joined ? pwrite_all(fd_, run, span, start) : all;
}

// The block's records one at a time, each without its links to records not
// yet written, and after each the records in the block that link to it: a
// full disk keeps every record that fitted, linked within the block.
bool tree_writes::write_block_by_records() {
    remembered_at_ = UINT64_MAX;
    if (ftruncate(fd_, off_t(block_start_)) != 0) return false;
    disk_->cut_to(block_start_);
    head_.cut_to(block_start_);
    uint64_t start = block_start_;
    uint64_t end = start + block_used_;
    uint8_t copy[record];
    for (uint64_t at = start; at < end; at += record) {
        uint32_t size = uint32_t(end - at < record ? end - at : record);
        uint64_t written = at + size;
        without_links_into(block + (at - start), written, end, copy);
        if (!write_through(copy, size, at)) return false;
        for (uint64_t parent = start; parent + record <= at; parent += record) {
            const uint8_t* raw = block + (parent - start);
            if (!links_to(raw, at)) continue;
            without_links_into(raw, written, end, copy);
            if (!pwrite_all(fd_, copy, record, parent)) return false;
        }
    }
    return true;
}

// The block is written twice: first without its links into itself, then
// whole.  A write cut short (a kill stops a long write at a page) then
// leaves only unlinked records, never a link past the end.
bool tree_writes::write_block() {
    uint64_t start = block_start_;
    uint64_t end = start + block_used_;
    for (uint32_t at = 0; at < block_used_; at += record) {
        uint32_t size = block_used_ - at < record ? block_used_ - at : record;
        if (size < record) {
            memcpy(scratch + at, block + at, size);
        } else {
            without_links_into(block + at, start, end, scratch + at);
        }
    }
    if (!pwrite_all(fd_, scratch, block_used_, start)) return false;
    disk_->grow_to(end);
    block_start_ = end;
    return pwrite_all(fd_, block, block_used_, start);
}

// Writes the block.  When it cannot be written whole, the file is cut back
// and the block written record by record: false then, with the records left
// off in [*lost_from, *lost_to).
bool tree_writes::write_block_or_by_records(uint64_t* lost_from, uint64_t* lost_to) {
    *lost_from = *lost_to = 0;
    if (block_used_ == 0) return true;
    uint64_t start = block_start_;
    uint64_t end = start + block_used_;
    bool whole = write_block();
    if (!whole) {
        block_start_ = start;
        whole = write_block_by_records();
        *lost_from = block_start_;
        *lost_to = end;
    }
    block_used_ = 0;
    return whole;
}

// Writes the block when it is full.  The links follow when the records
// written since the last links grow too many, or when the block could not
// be written whole: the links into its lost records must never go out.
bool tree_writes::write_out_block() {
    uint64_t lost_from;
    uint64_t lost_to;
    bool whole = write_block_or_by_records(&lost_from, &lost_to);
    if (whole && block_start_ - linked_up_to_ < unlinked_most) return true;
    return write_all_links(lost_from, lost_to) && whole;
}

bool tree_writes::flush() {
    uint64_t lost_from;
    uint64_t lost_to;
    bool whole = write_block_or_by_records(&lost_from, &lost_to);
    return write_all_links(lost_from, lost_to) && whole;
}

// The held links written; after a failure anywhere the file is no longer
// what the head holds, and the head is read again from the disk.
bool tree_writes::write_all_links(uint64_t lost_from, uint64_t lost_to) {
    bool whole = write_links(lost_from, lost_to) && lost_from == lost_to;
    if (!whole) head_.load(*disk_, scratch, block_bytes);
    return whole;
}
