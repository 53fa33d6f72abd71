// Gathered writes of the tree file: a block of new records, then the held
// writes to records on disk.
#include "tree_writes.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <initializer_list>

namespace {

constexpr uint32_t record = 23;
constexpr uint32_t left_at = 15;
constexpr uint32_t right_at = 19;
constexpr uint32_t hash_slots = 2 * tree_writes::held_most;  // a power of two
constexpr uint32_t granule_shift = 5;
// Held writes this close together are written as one.
constexpr uint64_t run_gap_most = 16 * 1024;

}  // namespace

namespace {

uint8_t block[tree_writes::block_bytes];
// The block without its links into itself; then one write of held writes
// near one another with the bytes between them.
uint8_t scratch[tree_writes::block_bytes];
uint8_t* const run = scratch;
// Held writes in the order made; the hash finds one by its offset (index + 1,
// 0 for a free slot); the bitmap marks every granule a held write covers.
struct held_table {
    uint64_t offset[tree_writes::held_most];
    uint8_t bytes[tree_writes::held_most][record];
    uint16_t slot[hash_slots];
} held;
uint8_t granules[(uint64_t(1) << 32 >> granule_shift) / 8];

uint32_t hash_of(uint64_t offset) { return uint32_t(offset * 2654435761u) & (hash_slots - 1); }

int held_index(uint64_t offset) {
    for (uint32_t s = hash_of(offset);; s = (s + 1) & (hash_slots - 1)) {
        if (held.slot[s] == 0) return -1;
        if (held.offset[held.slot[s] - 1] == offset) return held.slot[s] - 1;
    }
}

void mark(uint64_t offset, bool on) {
    for (uint64_t g = offset >> granule_shift; g <= (offset + record - 1) >> granule_shift; ++g) {
        if (on) {
            granules[g >> 3] |= uint8_t(1u << (g & 7));
        } else {
            granules[g >> 3] &= uint8_t(~(1u << (g & 7)));
        }
    }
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

int32_t link_at(const uint8_t* raw, uint32_t at) {
    return int32_t(uint32_t(raw[at]) | uint32_t(raw[at + 1]) << 8 | uint32_t(raw[at + 2]) << 16 |
                   uint32_t(raw[at + 3]) << 24);
}

// A copy of a record whose links into [from, to) are taken out: they lead
// to records not yet on disk.
void without_links_into(const uint8_t* raw, uint64_t from, uint64_t to, uint8_t* out) {
    memcpy(out, raw, record);
    for (uint32_t at : {left_at, right_at}) {
        int64_t link = link_at(raw, at);
        if (link >= int64_t(from) && link < int64_t(to)) memset(out + at, 0xFF, 4);
    }
}

bool links_to(const uint8_t* raw, uint64_t place) {
    return int64_t(link_at(raw, left_at)) == int64_t(place) ||
           int64_t(link_at(raw, right_at)) == int64_t(place);
}

int by_offset(const void* a, const void* b) {
    uint64_t x = held.offset[*static_cast<const uint16_t*>(a)];
    uint64_t y = held.offset[*static_cast<const uint16_t*>(b)];
    return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

void tree_writes::attach(int fd, tree_mapping* disk) {
    abandon();
    fd_ = fd;
    disk_ = disk;
    block_start_ = disk->length();
}

void tree_writes::abandon() {
    block_used_ = 0;
    forget_held();
}

void tree_writes::forget_held() {
    for (uint32_t i = 0; i < held_count_; ++i) mark(held.offset[i], false);
    memset(held.slot, 0, sizeof held.slot);
    held_count_ = 0;
}

bool tree_writes::marks_any(uint64_t offset, uint32_t count) const {
    for (uint64_t g = offset >> granule_shift; g <= (offset + count - 1) >> granule_shift; ++g) {
        if (granules[g >> 3] & (1u << (g & 7))) return true;
    }
    return false;
}

void tree_writes::overlay_held(uint8_t* buffer, uint32_t count, uint64_t offset) {
    uint64_t first = offset >= record - 1 ? offset - (record - 1) : 0;
    for (uint64_t at = first; at < offset + count; ++at) {
        int i = held_index(at);
        if (i < 0) continue;
        uint64_t from = at > offset ? at : offset;
        uint64_t to = at + record < offset + count ? at + record : offset + count;
        memcpy(buffer + (from - offset), held.bytes[i] + (from - at), size_t(to - from));
    }
}

ssize_t tree_writes::read(void* buffer, uint32_t count, uint64_t offset) {
    uint64_t end = length();
    if (offset >= end) return 0;
    uint32_t wanted = uint32_t(count < end - offset ? count : end - offset);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t on_disk = 0;
    if (offset < block_start_) {
        uint64_t left = block_start_ - offset;
        on_disk = uint32_t(wanted < left ? wanted : left);
        if (disk_->read(out, on_disk, offset) != ssize_t(on_disk)) return -1;
        if (held_count_ > 0 && marks_any(offset, on_disk)) overlay_held(out, on_disk, offset);
    }
    if (on_disk < wanted) {
        memcpy(out + on_disk, block + (offset + on_disk - block_start_), wanted - on_disk);
    }
    return ssize_t(wanted);
}

bool tree_writes::write_through(const uint8_t* bytes, uint32_t count, uint64_t offset) {
    if (!pwrite_all(fd_, bytes, count, offset)) return false;
    disk_->grow_to(offset + count);
    if (disk_->length() > block_start_) block_start_ = disk_->length();
    return true;
}

// A write to a record on disk, held; one that overlaps a held write at
// another offset (only a damaged file has such) first writes out all.
bool tree_writes::hold(const uint8_t* bytes, uint64_t offset) {
    int i = held_index(offset);
    if (i >= 0) {
        memcpy(held.bytes[i], bytes, record);
        return true;
    }
    bool overlaps = marks_any(offset, record);
    if (overlaps) {
        uint8_t probe[record];
        memset(probe, 0, sizeof probe);
        uint64_t first = offset >= record - 1 ? offset - (record - 1) : 0;
        overlaps = false;
        for (uint64_t at = first; at < offset + record && !overlaps; ++at) {
            overlaps = held_index(at) >= 0;
        }
    }
    if ((overlaps || held_count_ == held_most) && !flush()) return false;
    uint32_t n = held_count_++;
    held.offset[n] = offset;
    memcpy(held.bytes[n], bytes, record);
    uint32_t s = hash_of(offset);
    while (held.slot[s] != 0) s = (s + 1) & (hash_slots - 1);
    held.slot[s] = uint16_t(n + 1);
    mark(offset, true);
    return true;
}

// A write at or after the start of the block, into it when it fits.
bool tree_writes::gather(const uint8_t* bytes, uint32_t count, uint64_t offset) {
    uint64_t from = offset - block_start_;
    if (from > block_used_) return flush() && write_through(bytes, count, offset);
    if (from + count > block_bytes) {
        if (!flush()) return false;
        from = offset - block_start_;
        if (from > 0 || count > block_bytes) return write_through(bytes, count, offset);
    }
    memcpy(block + from, bytes, count);
    if (from + count > block_used_) block_used_ = uint32_t(from + count);
    return true;
}

bool tree_writes::write(const void* bytes, uint32_t count, uint64_t offset) {
    const uint8_t* raw = static_cast<const uint8_t*>(bytes);
    if (count == 0) return true;
    if (offset >= block_start_) return gather(raw, count, offset);
    if (offset + count <= block_start_ && count == record) return hold(raw, offset);
    // Across the end on disk (a fragment overwritten), or of another size.
    return flush() && write_through(raw, count, offset);
}

// The held writes in the order of their offsets, without their links into
// [lost_from, lost_to): records a failed block left off the disk.  Writes
// near one another go out as one: the span between them is read from the
// disk (from the mapping, in the head) and written back with them.
bool tree_writes::write_held(uint64_t lost_from, uint64_t lost_to) {
    uint16_t order[held_most];
    for (uint32_t i = 0; i < held_count_; ++i) order[i] = uint16_t(i);
    qsort(order, held_count_, sizeof order[0], by_offset);
    bool all = true;
    uint32_t k = 0;
    while (k < held_count_) {
        uint32_t last = run_from(order, k);
        all = write_run(order, k, last, lost_from, lost_to) && all;
        k = last + 1;
    }
    return all;
}

// The last held write (in order) that joins the one at order[first] in one
// write.
uint32_t tree_writes::run_from(const uint16_t* order, uint32_t first) const {
    uint64_t start = held.offset[order[first]];
    uint32_t last = first;
    while (last + 1 < held_count_) {
        uint64_t next = held.offset[order[last + 1]];
        if (next - (held.offset[order[last]] + record) > run_gap_most) break;
        if (next + record - start > block_bytes || next + record > block_start_) break;
        ++last;
    }
    return last;
}

bool tree_writes::write_run(const uint16_t* order, uint32_t first, uint32_t last,
                            uint64_t lost_from, uint64_t lost_to) {
    uint64_t start = held.offset[order[first]];
    uint32_t span = uint32_t(held.offset[order[last]] + record - start);
    bool from_head = start + span <= tree_mapping::head_bytes;
    bool joined = last > first && (from_head || last - first >= 2) &&
                  disk_->read(run, span, start) == ssize_t(span);
    uint8_t copy[record];
    bool all = true;
    for (uint32_t k = first; k <= last; ++k) {
        uint32_t i = order[k];
        without_links_into(held.bytes[i], lost_from, lost_to, copy);
        if (joined) {
            memcpy(run + (held.offset[i] - start), copy, record);
        } else {
            all = pwrite_all(fd_, copy, record, held.offset[i]) && all;
        }
    }
    return joined ? pwrite_all(fd_, run, span, start) : all;
}

// The block's records one at a time, each without its links to records not
// yet written, and after each the records that link to it: a stop leaves
// at most one unlinked record and no link past the end.
bool tree_writes::write_block_by_records() {
    if (ftruncate(fd_, off_t(block_start_)) != 0) return false;
    disk_->cut_to(block_start_);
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
        for (uint32_t i = 0; i < held_count_; ++i) {
            if (!links_to(held.bytes[i], at)) continue;
            without_links_into(held.bytes[i], written, end, copy);
            if (!pwrite_all(fd_, copy, record, held.offset[i])) return false;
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

bool tree_writes::flush() {
    bool whole = true;
    uint64_t lost_from = 0;
    uint64_t lost_to = 0;
    if (block_used_ > 0) {
        uint64_t start = block_start_;
        uint64_t end = start + block_used_;
        if (!write_block()) {
            block_start_ = start;
            whole = write_block_by_records();
            lost_from = block_start_;
            lost_to = end;
        }
        block_used_ = 0;
    }
    whole = write_held(lost_from, lost_to) && whole;
    forget_held();
    return whole;
}
