// SPDX-License-Identifier: MIT
// The tree store (tree_store.h).
#include "tree_store.h"

#include "open_files.h"
#include "tree_head.h"
#include "tree_journal.h"
#include "tree_store_sizes.h"

namespace tree_store {
namespace {

using tree_store_sizes::block_records;
using tree_store_sizes::link_slots;
using tree_store_sizes::unlinked_most;

constexpr uint32_t record = hcb_record_size;
constexpr uint32_t block_bytes = block_records * record;
constexpr uint32_t links_most = link_slots / 4 * 3;
constexpr uint32_t nowhere = 0xFFFFFFFF;
// Changed records this close together are written as one, with the records
// between them.
constexpr uint32_t gap_records = 16 * 1024 / record;
// Link targets past a fragment that the head's load looks out for.
constexpr uint32_t pending_most = 8;

// A held link: where its four bytes go (0 marks a free slot: no link field
// lies at 0) and what they are.
struct held_link {
    uint32_t at;
    uint8_t value[4];
    bool text;  // a piece of a record's texts, not a link
    bool done;  // written out, while the held pieces are
};

platform::handle file = platform::no_handle;
uint32_t opened_as = 0;  // open_files::trees_opened() when the store took it
bool broken = false;     // the length could not be taken
bool failed = false;     // a write failed: nothing more is written
bool busy = false;       // a break's end of the run must not write into a write
bool abandoned = false;  // a signal: nothing more is written

uint32_t block_start = 0;  // the file's length on disk; the block goes there
bool unsynced = false;     // the file was written since its last sync
uint32_t synced_to = 0;    // the file's length at its last sync: below it all is durable
bool log_pending = false;  // a log was committed whose writes are not all synced
uint32_t block_used = 0;
uint32_t linked_up_to = 0;  // the length on disk when the changes were last written
uint8_t block[block_bytes];
uint8_t stripped[(block_records + 7) / 8];  // records written without their links into the block

held_link links[link_slots];
uint32_t links_held = 0;

// The last record read from the disk, as the file reads: the base that a
// write to it is compared with.
uint32_t remembered_at = nowhere;
uint8_t remembered[record];

void copy(uint8_t* to, const uint8_t* from, uint32_t count) { __builtin_memcpy(to, from, count); }

bool same(const uint8_t* a, const uint8_t* b, uint32_t count) {
    return __builtin_memcmp(a, b, count) == 0;
}

uint32_t le32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

bool leads_into(const uint8_t* link, uint32_t from, uint32_t to) {
    uint32_t target = le32(link);
    return int32_t(target) >= 0 && target >= from && target < to;
}

void no_link(uint8_t* link) {
    for (uint32_t i = 0; i < 4; ++i) link[i] = 0xFF;
}

// Takes out a record's links into [from, to): true when it had any.
bool strip_links_into(uint8_t* raw, uint32_t from, uint32_t to) {
    bool had = false;
    for (uint32_t at = hcb_left_at; at <= hcb_right_at; at += hcb_right_at - hcb_left_at) {
        if (!leads_into(raw + at, from, to)) continue;
        no_link(raw + at);
        had = true;
    }
    return had;
}

bool links_into(const uint8_t* raw, uint32_t from, uint32_t to) {
    return leads_into(raw + hcb_left_at, from, to) || leads_into(raw + hcb_right_at, from, to);
}

// ---- The raw writes: new records, and writes into records on disk ----

bool write_new(uint32_t offset, const uint8_t* bytes, uint32_t count) {
    unsynced = true;
    return platform::write_at(file, offset, bytes, count);
}

// Every write into a record already on disk passes here, once the log
// holds it (journal_writes).
bool write_into_record(uint32_t offset, const uint8_t* bytes, uint32_t count) {
    unsynced = true;
    return platform::write_at(file, offset, bytes, count);
}

// Between the new records on disk and the first write into a record on
// disk that may link to them: the file is synced, so that a power cut
// cannot keep a link without the record it leads to, nor lose a write of
// the last log before a new log is written over it.
bool settle_new_records() {
    if (unsynced && !platform::sync(file)) return false;
    unsynced = false;
    synced_to = block_start;
    if (!failed) log_pending = false;
    return true;
}

// ---- Held links ----

constexpr uint32_t slot_bits = __builtin_ctz(link_slots);

held_link* slot_for(uint32_t at) {
    uint32_t s = (at * 2654435761u) >> (32 - slot_bits);
    if (slot_bits == 0) s = 0;
    while (links[s].at != 0 && links[s].at != at) s = (s + 1) & (link_slots - 1);
    return &links[s];
}

void forget_links() {
    if (links_held == 0) return;
    for (uint32_t s = 0; s < link_slots; ++s) links[s].at = 0, links[s].done = false;
    links_held = 0;
}

// Held pieces of a record's texts, behind its status byte.
constexpr uint32_t texts_at[] = {1, 5, 9, hcb_left_at - 4};

// Every held piece that overlaps the record at place, put over its bytes
// (pieces of records that overlap it included).
void overlay_links(uint32_t place, uint8_t* raw) {
    if (links_held == 0) return;
    for (uint32_t at = place > 3 ? place - 3 : 1; at < place + record; ++at) {
        const held_link* held = slot_for(at);
        if (held->at == 0) continue;
        for (uint32_t i = 0; i < 4; ++i) {
            if (at + i >= place && at + i < place + record) raw[at + i - place] = held->value[i];
        }
    }
}

// A new piece at `at`: the pieces held that overlap it take its bytes.
void patch_overlapping(uint32_t at, const uint8_t* value) {
    for (uint32_t d = 1; d < 4; ++d) {
        held_link* after = slot_for(at + d);
        if (after->at != 0) copy(after->value, value + d, 4 - d);
        if (at <= d) continue;
        held_link* before = slot_for(at - d);
        if (before->at != 0) copy(before->value + d, value, 4 - d);
    }
}

void forget_remembered_over(uint32_t offset, uint32_t count) {
    if (remembered_at != nowhere && offset < remembered_at + record &&
        remembered_at < offset + count) {
        remembered_at = nowhere;
    }
}

// ---- Writing the changes ----

// Records from place index on that go out in one write: up to the last
// changed one before a gap, a record not held, a new run or a full buffer.
// Their bytes are put in the block's buffer (empty at this point).
uint32_t gather_changes(uint32_t first, uint32_t* last_changed) {
    uint32_t places = tree_head::places();
    uint32_t last = first;
    uint32_t k = first;
    uint32_t next_offset = tree_head::offset_of(first) + record;
    while (k + 1 < places && (k + 2 - first) * record <= block_bytes) {
        uint32_t n = k + 1;
        if (tree_head::offset_of(n) != next_offset) break;
        bool changed = tree_head::changed(n);
        if (!changed && n - last > gap_records) break;
        if (!tree_head::get(next_offset, block + (n - first) * record)) break;
        if (changed) last = n;
        k = n;
        next_offset += record;
    }
    *last_changed = last;
    return (last - first + 1) * record;
}

// The changed records at or after offset `from` (0: all of them).
bool write_changed_records(uint32_t from) {
    bool all = true;
    uint32_t index = tree_head::next_changed(0);
    while (index != tree_head::no_place && tree_head::offset_of(index) < from)
        index = tree_head::next_changed(index + 1);
    while (index != tree_head::no_place) {
        uint32_t offset = tree_head::offset_of(index);
        uint32_t last = index;
        if (tree_head::get(offset, block)) {
            uint32_t bytes = gather_changes(index, &last);
            all = write_into_record(offset, block, bytes) && all;
        }
        for (uint32_t k = index; k <= last; ++k) tree_head::clear_changed(k);
        index = tree_head::next_changed(last + 1);
    }
    if (from == 0) tree_head::changes_written();
    return all;
}

// A held piece not yet written that starts at `at`, or null.
held_link* piece_at(uint32_t at) {
    if (at == 0) return nullptr;
    held_link* held = slot_for(at);
    return held->at != 0 && !held->done ? held : nullptr;
}

// The held pieces that touch one another go out in one write: a record's
// texts and links together, so that a stop between writes never leaves
// part of a record's change.
bool write_held_links() {
    constexpr uint32_t span_most = 60;
    bool all = true;
    for (uint32_t s = 0; s < link_slots && links_held > 0; ++s) {
        if (links[s].at == 0 || links[s].done) continue;
        uint32_t from = links[s].at;
        uint32_t to = from + 4;
        for (bool grew = true; grew && to - from < span_most;) {
            grew = false;
            for (uint32_t k = from > 4 ? from - 4 : 1; k < from && !grew; ++k) {
                if (piece_at(k) != nullptr) from = k, grew = true;
            }
            for (uint32_t k = to; k > from && !grew; --k) {
                if (k + 4 > to && piece_at(k) != nullptr) to = k + 4, grew = true;
            }
        }
        uint8_t span[span_most + 8];
        for (uint32_t k = from; k < to; ++k) {
            held_link* held = piece_at(k);
            if (held == nullptr) continue;
            for (uint32_t i = 0; i < 4 && k + i < to; ++i) span[k + i - from] = held->value[i];
            held->done = true;
        }
        all = write_into_record(from, span, to - from) && all;
    }
    for (uint32_t k = 0; k < link_slots; ++k) links[k].done = false;
    forget_links();
    return all;
}

// Every write that write_held_links, and with head_changes also
// write_changed_records, are about to make, in the log, and the log synced:
// a power cut may tear any of them, and the next run makes them again from
// the log.
bool journal_writes(bool head_changes) {
    bool changes = head_changes && tree_head::next_changed(0) != tree_head::no_place;
    if (!changes && links_held == 0) return true;
    if (!tree_journal::begin()) return false;
    uint8_t raw[record];
    for (uint32_t i = changes ? tree_head::next_changed(0) : tree_head::no_place;
         i != tree_head::no_place; i = tree_head::next_changed(i + 1)) {
        uint32_t offset = tree_head::offset_of(i);
        if (tree_head::get(offset, raw) && !tree_journal::add(offset, raw, record)) return false;
    }
    for (uint32_t s = 0; s < link_slots; ++s) {
        if (links[s].at != 0 && !tree_journal::add(links[s].at, links[s].value, 4)) return false;
    }
    if (!tree_journal::commit()) return false;
    log_pending = true;
    return true;
}

// Step 3: every change to records on disk, once the records they may link
// to are there and the log holds the changes.
bool write_changes() {
    // Changes of records written since the last sync (a block's links into
    // itself) go out with them: no synced record leads to them yet.
    if (!write_changed_records(synced_to) || !settle_new_records() || !journal_writes(true)) {
        failed = true;
        return false;
    }
    bool all = write_changed_records(0);
    all = write_held_links() && all;
    linked_up_to = block_start;
    if (!all) failed = true;
    return all;
}

// A full table of links: the block goes out, then the held links alone
// (the head's changes wait, within the bound on unlinked records).
bool write_full_block();

bool write_table_out() {
    if (!write_full_block()) return false;
    if (links_held == 0) return true;  // the changes went out with the block
    if (settle_new_records() && journal_writes(false) && write_held_links()) return true;
    failed = true;
    return false;
}

// ---- Writing the block ----

// A full disk left the records from `from` on off the file: no link to them
// may be written, the head forgets them, and nothing more is written.
bool lose_records(uint32_t start, uint32_t from, uint32_t to) {
    uint8_t raw[record];
    for (uint32_t i = tree_head::next_changed(0); i != tree_head::no_place;
         i = tree_head::next_changed(i + 1)) {
        uint32_t offset = tree_head::offset_of(i);
        if (tree_head::get(offset, raw) && strip_links_into(raw, from, to))
            tree_head::put(offset, raw);
    }
    for (uint32_t at = start; at < from; at += record) {
        if (tree_head::get(at, raw) && strip_links_into(raw, from, to)) tree_head::put(at, raw);
    }
    for (uint32_t s = 0; s < link_slots; ++s) {
        if (links[s].at != 0 && !links[s].text && leads_into(links[s].value, from, to)) {
            links[s].at = 0;
            --links_held;
        }
    }
    tree_head::cut_to(from);
    remembered_at = nowhere;
    block_start = from;
    block_used = 0;
    write_changes();
    failed = true;
    return false;
}

// The block's records one at a time, each without its links to records not
// yet written, and after each the records of the block that link to it.
bool write_by_records(uint32_t start, uint32_t end) {
    if (!platform::truncate(file, start)) {
        failed = true;
        return false;
    }
    block_start = start;
    uint8_t raw[record];
    for (uint32_t at = start; at < end; at += record) {
        copy(raw, block + (at - start), record);
        strip_links_into(raw, at + record, end);
        if (!write_new(at, raw, record) || !platform::reaches(file, at + record)) {
            return lose_records(start, at, end);
        }
        block_start = at + record;
        // Its parents in the block are new records too: no link from the
        // records synced before leads into them yet.
        for (uint32_t parent = start; parent < at; parent += record) {
            const uint8_t* bytes = block + (parent - start);
            if (!links_into(bytes, at, at + record)) continue;
            copy(raw, bytes, record);
            strip_links_into(raw, at + record, end);
            if (!write_new(parent, raw, record)) return lose_records(start, at + record, end);
        }
    }
    return true;
}

bool is_stripped(uint32_t k) { return (stripped[k / 8] >> (k % 8) & 1) != 0; }

// Takes the block's links into itself out of the records the head holds
// (it gives them back); false when a record it does not hold has one.
bool strip_block(uint32_t start, uint32_t end) {
    uint8_t held[record];
    for (uint32_t k = 0; k < (block_records + 7) / 8; ++k) stripped[k] = 0;
    for (uint32_t k = 0; k * record < block_used; ++k) {
        uint8_t* raw = block + k * record;
        if (!links_into(raw, start, end)) continue;
        if (!tree_head::get(start + k * record, held)) return false;
        stripped[k / 8] = uint8_t(stripped[k / 8] | 1u << (k % 8));
    }
    for (uint32_t k = 0; k * record < block_used; ++k) {
        if (is_stripped(k)) strip_links_into(block + k * record, start, end);
    }
    return true;
}

// Steps 1 and 2 for a block: its records on disk, reached; the block's
// own links are then changes of the head.  A block with a record the head
// does not hold and a link into the block goes out record by record, and
// so does a block that could not be written whole (cut back first).
bool write_block() {
    if (block_used == 0) return true;
    uint32_t start = block_start;
    uint32_t end = start + block_used;
    if (strip_block(start, end)) {
        bool whole = write_new(start, block, block_used) && platform::reaches(file, end);
        for (uint32_t k = 0; k * record < block_used; ++k) {
            if (!is_stripped(k)) continue;
            tree_head::get(start + k * record, block + k * record);
            if (whole) tree_head::mark_changed(tree_head::place_at(start + k * record));
        }
        if (whole) {
            block_start = end;
            block_used = 0;
            return true;
        }
    }
    // One at a time: what fits goes out, each record before the links to it.
    if (!write_by_records(start, end)) return false;
    block_used = 0;
    return true;
}

// A full block goes out; the changes follow once enough records wait for
// their links.
bool write_full_block() {
    if (!write_block()) return false;
    if (block_start - linked_up_to < unlinked_most) return true;
    return write_changes();
}

// ---- The head's load ----

// The smallest link targets seen that do not fall on the run being read:
// a fragment lies before them, and a new run starts there.
uint32_t pending[pending_most];
uint32_t pending_count = 0;

void note_target(uint32_t target) {
    uint32_t k = 0;
    while (k < pending_count && pending[k] < target) ++k;
    if (k < pending_count && pending[k] == target) return;
    if (k == pending_most) return;
    if (pending_count < pending_most) ++pending_count;
    for (uint32_t j = pending_count - 1; j > k; --j) pending[j] = pending[j - 1];
    pending[k] = target;
}

// The next target past at, or nowhere; targets at or before it are done.
uint32_t next_target(uint32_t at) {
    uint32_t done = 0;
    while (done < pending_count && pending[done] <= at) ++done;
    for (uint32_t k = done; k < pending_count; ++k) pending[k - done] = pending[k];
    pending_count -= done;
    return pending_count > 0 ? pending[0] : nowhere;
}

void note_links(const uint8_t* raw, uint32_t at, uint32_t length) {
    if (!hcb_record_sound(raw)) return;
    for (uint32_t f = hcb_left_at; f <= hcb_right_at; f += hcb_right_at - hcb_left_at) {
        uint32_t target = le32(raw + f);
        if (int32_t(target) < 0 || target <= at || target >= length) continue;
        if ((target - at) % record != 0) note_target(target);
    }
}

// Reads the file from the start into the head, a buffer at a time, each
// record where it lies.  A read that fails breaks the store: the tree
// cannot be read.  Past the memory's room the places are only numbered.
void load(uint32_t length) {
    pending_count = 0;
    uint32_t at = 0;
    while (length - at >= record && tree_head::places() < tree_head::capacity()) {
        uint32_t wanted = (length - at) / record * record;
        if (wanted > block_bytes) wanted = block_bytes;
        int32_t got = platform::read_at(file, at, block, wanted);
        if (got != int32_t(wanted)) {
            broken = true;  // a read error: every read of the tree then fails
            return;
        }
        uint32_t whole = uint32_t(got) / record * record;
        uint32_t k = 0;
        for (; k < whole && tree_head::places() < tree_head::capacity(); k += record) {
            uint32_t target = next_target(at + k);
            if (target < at + k + record) break;
            if (!tree_head::add(at + k, block + k)) return;
            note_links(block + k, at + k, length);
        }
        uint32_t target = next_target(at + k);
        at = k < whole && target < at + k + record ? target : at + k;
    }
    while (length - at >= record && tree_head::add(at, nullptr)) at += record;
}

// Records before a fragment that link past it were read before the run
// there began: read once more, now that every run is known.
void load_again_before(uint32_t end) {
    uint32_t held =
        tree_head::places() < tree_head::capacity() ? tree_head::places() : tree_head::capacity();
    uint8_t raw[record];
    uint32_t index = 0;
    while (index < held) {
        uint32_t offset = tree_head::offset_of(index);
        if (offset >= end) return;
        // As many places of this run as the buffer takes.
        uint32_t count = 1;
        while (index + count < held && count < block_records &&
               tree_head::offset_of(index + count) == offset + count * record) {
            ++count;
        }
        int32_t got = platform::read_at(file, offset, block, count * record);
        if (got != int32_t(count * record)) {
            broken = true;
            return;
        }
        for (uint32_t k = 0; k < count; ++k) {
            if (!tree_head::get(offset + k * record, raw))
                tree_head::put(offset + k * record, block + k * record);
        }
        index += count;
    }
}

}  // namespace

bool attach(platform::handle tree) {
    file = tree;
    opened_as = open_files::trees_opened();
    open_files::on_tree_close(let_go);
    broken = failed = busy = abandoned = log_pending = false;
    tree_journal::forget();  // a log open before belongs to a tree gone
    block_used = 0;
    forget_links();
    remembered_at = nowhere;
    uint32_t bytes;
    if (!platform::length(tree, &bytes)) {
        broken = true;
        return false;
    }
    // As much as the platform gives of what every place a link can name takes.
    uint64_t wanted = uint64_t(0xFFFFFE) * tree_head::packed_size + 0xFFFFFE / 8 + 16;
    tree_head::start(platform::tree_memory_reserve(uint32_t(wanted)));
    load(bytes);
    if (!broken && tree_head::runs() > 1)
        load_again_before(tree_head::offset_of(tree_head::first_of_last_run()));
    block_start = linked_up_to = synced_to = bytes;
    unsynced = false;
    return true;
}

bool length(uint32_t* bytes) {
    if (broken || !holds(file)) return false;
    *bytes = block_start + block_used;
    return true;
}

namespace {

bool write_out();

hcb_read_result read_record(uint32_t place, uint8_t raw[hcb_record_size], bool with_bbs = true) {
    uint32_t end;
    if (!length(&end)) return hcb_read_result::failed;
    if (place >= end || end - place < record) return hcb_read_result::short_read;
    if (tree_head::get(place, raw, with_bbs)) return hcb_read_result::whole;
    // Not a record's place: whatever it overlaps is written first.
    if (tree_head::place_at(place) == tree_head::no_place) write_out();
    if (remembered_at == place) {
        copy(raw, remembered, record);  // a descent's record, read again where it stops
        return hcb_read_result::whole;
    }
    uint32_t on_disk = place < block_start ? block_start - place : 0;
    if (on_disk > record) on_disk = record;
    if (on_disk > 0 && platform::read_at(file, place, raw, on_disk) != int32_t(on_disk)) {
        return hcb_read_result::failed;
    }
    if (on_disk < record)
        copy(raw + on_disk, block + (place + on_disk - block_start), record - on_disk);
    overlay_links(place, raw);
    copy(remembered, raw, record);
    remembered_at = place;
    return hcb_read_result::whole;
}

// A link held for a record on disk that the head does not hold.
bool hold_link(uint32_t at, const uint8_t* value, bool text = false) {
    held_link* held = slot_for(at);
    if (held->at == 0) {
        if (links_held == links_most) {
            if (!write_table_out()) return false;
            held = slot_for(at);
        }
        held->at = at;
        ++links_held;
    }
    held->text = text;
    held->done = false;
    copy(held->value, value, 4);
    patch_overlapping(at, value);
    return true;
}

// A whole record written at once, once everything before it is written and
// synced, and the write is in the log.
bool write_at_once(uint32_t place, const uint8_t* raw) {
    if (!write_out()) return false;
    tree_head::forget(place, record);
    forget_remembered_over(place, record);
    tree_head::put(place, raw);
    bool logged = settle_new_records() && tree_journal::begin() &&
                  tree_journal::add(place, raw, record) && tree_journal::commit();
    if (logged) log_pending = true;
    if (logged && write_into_record(place, raw, record)) return true;
    failed = true;
    return false;
}

// A record on disk that the head does not hold: its texts at once, its
// links held.
bool write_unheld(uint32_t place, const uint8_t* raw) {
    uint8_t now[record];
    if (remembered_at == place) {
        copy(now, remembered, record);
    } else if (read_record(place, now) != hcb_read_result::whole) {
        return write_at_once(place, raw);
    }
    if (now[hcb_status_at] != raw[hcb_status_at]) return write_at_once(place, raw);
    // Texts and links alike held in four-byte pieces: texts_at covers the
    // fields behind the status, the last piece overlapping the one before.
    // Room for every changed piece first: a record's change never reaches
    // the disk in part.
    uint32_t pieces = 0;
    for (uint32_t f : texts_at) pieces += same(now + f, raw + f, 4) ? 0 : 1;
    for (uint32_t f = hcb_left_at; f <= hcb_right_at; f += hcb_right_at - hcb_left_at)
        pieces += same(now + f, raw + f, 4) ? 0 : 1;
    if (links_held + pieces > links_most && !write_table_out()) return false;
    for (uint32_t f : texts_at) {
        if (!same(now + f, raw + f, 4) && !hold_link(place + f, raw + f, true)) return false;
    }
    for (uint32_t f = hcb_left_at; f <= hcb_right_at; f += hcb_right_at - hcb_left_at) {
        if (!same(now + f, raw + f, 4) && !hold_link(place + f, raw + f)) return false;
    }
    copy(remembered, raw, record);
    remembered_at = place;
    return true;
}

bool write_on_disk(uint32_t place, const uint8_t* raw) {
    uint32_t index = tree_head::place_at(place);
    if (index == tree_head::no_place) return write_at_once(place, raw);
    uint8_t now[record];
    if (!tree_head::get(place, now)) return write_unheld(place, raw);
    forget_remembered_over(place, record);  // a fragment's record overlapping it
    if (same(now, raw, record)) return true;
    bool links_alone = same(now, raw, hcb_left_at);
    bool held = links_alone ? tree_head::replace_links(place, raw) : tree_head::replace(place, raw);
    if (!held) return write_at_once(place, raw);
    tree_head::mark_changed(index);
    return true;
}

// A record over the end on disk (a fragment there), the block empty.
bool write_over_end(uint32_t place, const uint8_t* raw) {
    tree_head::forget(place, record);
    forget_remembered_over(place, record);
    if (!write_new(place, raw, record) || !platform::reaches(file, place + record)) {
        failed = true;
        return false;
    }
    block_start = place + record;
    tree_head::add(place, raw);
    return true;
}

bool write_into_block(uint32_t place, const uint8_t* raw) {
    forget_remembered_over(place, record);
    uint32_t from = place - block_start;
    if (from == block_used) {
        // A new run of places starts only with nothing changed in the head.
        if (tree_head::starts_run(place) && !write_out()) return false;
        if (block_used + record > block_bytes && !write_full_block()) return false;
        from = place - block_start;
        copy(block + from, raw, record);
        block_used += record;
        tree_head::add(place, raw);
        return true;
    }
    if (from > block_used) return false;
    if (from + record > block_used) {
        // Over the tail of the block's last record.
        if (!write_out()) return false;
        return write_over_end(place, raw);
    }
    copy(block + from, raw, record);
    if (tree_head::place_at(place) == tree_head::no_place) {
        tree_head::forget(place, record);
    } else {
        tree_head::put(place, raw);
    }
    return true;
}

// The root of a tree that has none (empty, or a fragment shorter than a
// record): written alone and synced before anything else, so that a power
// cut never leaves the root's place reading as zeros behind records kept
// after it.  Links to it are then writes into a record on disk.
bool write_root(const uint8_t* raw) {
    tree_head::forget(0, record);
    forget_remembered_over(0, record);
    uint32_t old_end = block_start;
    bool written = write_new(0, raw, record) && platform::reaches(file, record);
    // Cut back and written once more, as a block that failed is.
    if (!written)
        written = platform::truncate(file, old_end) && write_new(0, raw, record) &&
                  platform::reaches(file, record);
    block_start = linked_up_to = written ? record : old_end;
    if (!written || !settle_new_records()) {
        failed = true;
        return false;
    }
    tree_head::add(0, raw);
    return true;
}

bool write_record(uint32_t place, const uint8_t raw[hcb_record_size]) {
    if (place == 0 && block_start < record && block_used == 0) return write_root(raw);
    if (place >= block_start) return write_into_block(place, raw);
    if (block_start - place >= record) return write_on_disk(place, raw);
    if (!write_out()) return false;
    if (block_start - place >= record) return write_on_disk(place, raw);
    return write_over_end(place, raw);
}

// Everything gathered or held, written.
bool write_out() {
    if (failed || abandoned) return !failed;
    return write_block() && write_changes();
}

// Marks the store busy for one call, so that a break's end of the run,
// which flushes, leaves a store in the middle of a write alone.
struct busy_call {
    busy_call() { busy = true; }
    ~busy_call() { busy = false; }
};

}  // namespace

hcb_read_result read(uint32_t place, uint8_t raw[hcb_record_size]) {
    if (busy) return hcb_read_result::failed;
    busy_call call;
    return read_record(place, raw);
}

hcb_read_result read_passing(uint32_t place, uint8_t raw[hcb_record_size]) {
    if (busy) return hcb_read_result::failed;
    busy_call call;
    return read_record(place, raw, false);
}

bool write(uint32_t place, const uint8_t raw[hcb_record_size]) {
    if (busy || broken || failed || abandoned || !holds(file)) return false;
    busy_call call;
    return write_record(place, raw);
}

bool flush() {
    if (busy || broken || !holds(file)) return false;
    busy_call call;
    return write_out();
}

bool holds(platform::handle tree) {
    return tree != platform::no_handle && tree == file && opened_as == open_files::trees_opened();
}

bool sync(platform::handle tree) {
    if (!holds(tree)) return platform::sync(tree);
    if (!flush()) return false;
    unsynced = true;  // the platform's sync, once more, after the flush
    return settle_new_records();
}

void abandon() { abandoned = true; }

// At the end of a run that did not sync the tree (a failure, a break), the
// tree is made durable and the log, then needless, removed; a log whose
// writes could not all be made stays for the next run.
void let_go() {
    if (!abandoned && !busy && flush()) settle_new_records();
    // A break in the middle of the log's writes: they are made from the log.
    if (!abandoned && log_pending && tree_journal::replay(file) == tree_journal::replayed::made)
        log_pending = false;
    if (!abandoned && !log_pending) tree_journal::remove();
    file = platform::no_handle;
}

}  // namespace tree_store
