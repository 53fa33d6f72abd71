// SPDX-License-Identifier: MIT
// The tree store (tree_store.h): what to write, and when; the writer
// (tree_writer.h) makes every write in its order.
#include "tree_store.h"

#include "head_load.h"
#include "held_pieces.h"
#include "journal_format.h"
#include "open_files.h"
#include "tree_head.h"
#include "tree_store_sizes.h"
#include "tree_writer.h"

namespace tree_store {
namespace {

using tree_store_sizes::block_records;
using tree_store_sizes::unlinked_most;

constexpr uint32_t record = hcb_record_size;
constexpr uint32_t block_bytes = block_records * record;
constexpr uint32_t nowhere = 0xFFFFFFFF;
// Changed records this close together are written as one, with the records
// between them.
constexpr uint32_t gap_records = tree_store_sizes::gap_records;

enum class store_phase {
    detached,    // no tree
    ready,       // reads and writes
    unreadable,  // its length or its head could not be read: every call fails
    failed,      // a write failed: reads go on, nothing more is written
    stopped,     // a signal: nothing more is written
};

struct store_data {
    platform::handle file = platform::no_handle;
    uint32_t opened_as = 0;  // open_files::trees_opened() when the store took it
    store_phase phase = store_phase::detached;
    uint32_t length_limit = 0;  // platform::tree_length_limit
    uint32_t block_start = 0;   // the file's length on disk; the block goes there
    uint32_t block_used = 0;
    uint32_t linked_up_to = 0;  // the length on disk when the changes were last written
    uint32_t waiting = 0;       // journal bytes the head's waiting changes may take, at most
    uint8_t block[block_bytes];
    uint8_t
        stripped[(block_records + 7) / 8];  // records written without their links into the block
    // The last record read from the disk, as the file reads: the base that a
    // write to it is compared with.
    uint32_t remembered_at = nowhere;
    uint8_t remembered[record];
};

store_data the;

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

bool fail() {
    if (the.phase == store_phase::ready) the.phase = store_phase::failed;
    return false;
}

bool writing() { return the.phase == store_phase::ready; }

void forget_remembered_over(uint32_t offset, uint32_t count) {
    if (the.remembered_at != nowhere && offset < the.remembered_at + record &&
        the.remembered_at < offset + count) {
        the.remembered_at = nowhere;
    }
}

// The journal's bound: the changes go out before the entries of the
// waiting ones (the head's and the held pieces', each record's at most)
// and one more could pass it.
bool journal_full() {
    uint32_t most = tree_store_sizes::journal_most;
    uint32_t share = tree_store_sizes::journal_share;
    if (share > 0 && the.block_start / share > most) most = the.block_start / share;
    uint64_t held = uint64_t(held_pieces::count()) * journal_format::entry_most;
    return the.waiting + held + journal_format::entry_most + journal_format::head_size > most;
}

// A change of the head's record at index, from now to raw, counted towards
// the journal's bound.  The first since the last flush is counted exactly
// (the head then holds the bytes on disk); a later one by how much it can
// widen the entry: from one link to both, or from a text to every field.
void count_waiting(uint32_t index, const uint8_t* now, const uint8_t* raw, bool links_alone) {
    constexpr uint32_t widest = hcb_record_size - hcb_call_at;
    constexpr uint32_t links = hcb_record_size - hcb_left_at;
    if (tree_head::changed(index)) {
        the.waiting += 2 * (links_alone ? links : widest - 4);
        return;
    }
    uint32_t first = 0;
    uint32_t count = 0;
    tree_writer::changed_range(now, raw, &first, &count);
    the.waiting += journal_format::entry_fixed + 2 * count;
}

// ---- Writing the changes ----

// Records from place index on that go out in one write: up to the last
// changed one before a gap, a record not held, a new run, a full buffer or
// span_records.  Their bytes are put at `into` (none where it is null).
uint32_t gather_changes(uint32_t first, uint32_t* last_changed, uint8_t* into, uint32_t room) {
    uint32_t places = tree_head::places();
    uint32_t last = first;
    uint32_t k = first;
    uint32_t next_offset = tree_head::offset_of(first) + record;
    uint8_t scratch[record];
    uint32_t most = room / record;
    if (most > tree_store_sizes::span_records) most = tree_store_sizes::span_records;
    while (k + 1 < places && k + 2 - first <= most) {
        uint32_t n = k + 1;
        if (tree_head::offset_of(n) != next_offset) break;
        bool changed = tree_head::changed(n);
        if (!changed && n - last > gap_records) break;
        if (!tree_head::get(next_offset, into ? into + (n - first) * record : scratch)) break;
        if (changed) last = n;
        k = n;
        next_offset += record;
    }
    *last_changed = last;
    return (last - first + 1) * record;
}

// Where the bytes of a changed record that go out begin: at its links
// where only links changed (they end the record), else at its start.
uint32_t first_written(uint32_t index) {
    if (!tree_store_sizes::links_alone || tree_head::texts_changed(index)) return 0;
    return hcb_left_at;
}

// The changed records of the head at or past offset `from` (0: all of
// them), written and cleared: past the synced length as appends (no
// durable link leads there), below it as a committed journal's writes.
// A span of records goes out from the first one's changed bytes to the
// last one's end; the records between are written as the head holds them,
// which is as the file does.
bool write_changed_records(uint32_t from) {
    bool all = true;
    uint32_t index = tree_head::next_changed(0);
    while (index != tree_head::no_place && tree_head::offset_of(index) < from)
        index = tree_head::next_changed(index + 1);
    while (index != tree_head::no_place) {
        uint32_t offset = tree_head::offset_of(index);
        uint32_t last = index;
        if (tree_head::get(offset, the.block)) {
            uint32_t skip = first_written(index);
            uint32_t bytes = gather_changes(index, &last, the.block, block_bytes) - skip;
            bool written = offset >= tree_writer::synced_length()
                               ? tree_writer::append(offset + skip, the.block + skip, bytes)
                               : tree_writer::make(offset + skip, the.block + skip, bytes);
            all = written && all;
        }
        for (uint32_t k = index; k <= last; ++k) tree_head::clear_changed(k);
        index = tree_head::next_changed(last + 1);
    }
    if (from == 0) tree_head::changes_written();
    return all;
}

// The place of the record that holds the held piece at `at`: the numbered
// place a text or link piece of that offset would start from.
uint32_t place_of_piece(uint32_t at) {
    constexpr uint32_t starts[] = {1, 5, 9, hcb_left_at - 4, hcb_left_at, hcb_right_at};
    for (uint32_t d : starts) {
        if (at >= d && tree_head::place_at(at - d) != tree_head::no_place) return at - d;
    }
    return nowhere;
}

// The journal's entries for the head's changed records (with head_changes)
// and for the held pieces, each with its bytes on disk: the old bytes of
// a span as write_changed_records will write it are read into the block
// in one read, the new ones taken from the head record by record.
bool add_head_changes() {
    uint8_t now[record];
    uint32_t index = tree_head::next_changed(0);
    while (index != tree_head::no_place) {
        uint32_t offset = tree_head::offset_of(index);
        uint32_t last = index;
        if (!tree_head::get(offset, now)) {
            index = tree_head::next_changed(index + 1);
            continue;
        }
        uint32_t bytes = gather_changes(index, &last, nullptr, block_bytes);
        if (platform::read_at(the.file, offset, the.block, bytes) != int32_t(bytes)) {
            the.phase = store_phase::unreadable;
            return false;
        }
        for (uint32_t k = index; k <= last; ++k) {
            uint32_t at = (k - index) * record;
            if (!tree_head::changed(k) || !tree_head::get(offset + at, now)) continue;
            if (!tree_writer::add_change(offset + at, the.block + at, now)) return false;
        }
        index = tree_head::next_changed(last + 1);
    }
    return true;
}

// Marks every held piece of the record at place done; false when one was
// done already (the record's entry is in the journal).
bool mark_done(uint32_t place) {
    bool fresh = true;
    for (uint32_t k = 0; k < held_pieces::slots; ++k) {
        held_pieces::piece* q = held_pieces::slot(k);
        if (q == nullptr || q->at < place || q->at >= place + record) continue;
        fresh = fresh && !q->done;
        q->done = true;
    }
    return fresh;
}

// The records whose bytes on disk were kept first, then those of the
// pieces left, read from the disk.
bool add_held_pieces() {
    uint8_t before[record];
    uint8_t after[record];
    for (uint32_t i = 0; i < held_pieces::kept(); ++i) {
        uint32_t place = held_pieces::kept_record(i, before);
        copy(after, before, record);
        held_pieces::overlay(place, after);
        if (mark_done(place) && !tree_writer::add_change(place, before, after)) return false;
    }
    for (uint32_t s = 0; s < held_pieces::slots; ++s) {
        held_pieces::piece* p = held_pieces::slot(s);
        if (p == nullptr || p->done) continue;
        uint32_t place = place_of_piece(p->at);
        if (place == nowhere ||
            platform::read_at(the.file, place, before, record) != int32_t(record)) {
            the.phase = store_phase::unreadable;
            return false;
        }
        copy(after, before, record);
        held_pieces::overlay(place, after);
        if (!tree_writer::add_change(place, before, after)) return false;
        mark_done(place);
    }
    for (uint32_t k = 0; k < held_pieces::slots; ++k) {
        if (held_pieces::piece* q = held_pieces::slot(k)) q->done = false;
    }
    return true;
}

// A held piece not yet written that starts at `at`, or null.
held_pieces::piece* piece_at(uint32_t at) {
    held_pieces::piece* held = held_pieces::find(at);
    return held != nullptr && !held->done ? held : nullptr;
}

// The held pieces that touch one another go out in one write: a record's
// texts and links together.
bool write_held_pieces() {
    constexpr uint32_t span_most = 60;
    bool all = true;
    for (uint32_t s = 0; s < held_pieces::slots && held_pieces::count() > 0; ++s) {
        held_pieces::piece* first = held_pieces::slot(s);
        if (first == nullptr || first->done) continue;
        uint32_t from = first->at;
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
            held_pieces::piece* held = piece_at(k);
            if (held == nullptr) continue;
            for (uint32_t i = 0; i < 4 && k + i < to; ++i) span[k + i - from] = held->value[i];
            held->done = true;
        }
        all = tree_writer::make(from, span, to - from) && all;
    }
    held_pieces::clear();
    return all;
}

// Every change to records on disk, once the records they may link to are
// there, synced, and the journal holds the changes (tree_writer.cpp,
// rules 1 to 3).
bool write_changes(bool head_changes) {
    // Changes of records written since the last sync (a block's links into
    // itself) go out with them: no durable link leads to them yet.
    if (head_changes && !write_changed_records(tree_writer::synced_length())) return fail();
    bool any = (head_changes && tree_head::next_changed(0) != tree_head::no_place) ||
               held_pieces::count() > 0;
    if (!any) {
        if (head_changes) tree_head::changes_written();
        the.linked_up_to = the.block_start;
        return true;
    }
    if (!tree_writer::begin_changes() || (head_changes && !add_head_changes()) ||
        !add_held_pieces() || !tree_writer::commit_changes()) {
        return fail();
    }
    bool all = !head_changes || write_changed_records(0);
    all = write_held_pieces() && all;
    if (head_changes) {
        the.linked_up_to = the.block_start;
        the.waiting = 0;
    }
    return all || fail();
}

bool write_full_block();

// A full table of held pieces: the block goes out, then those pieces alone
// (the head's changes wait, within the bound on unlinked records).
bool write_table_out() {
    if (!write_full_block()) return false;
    if (held_pieces::count() == 0) return true;  // the changes went out with the block
    return write_changes(false);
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
    held_pieces::remove_links_into(from, to);
    tree_head::cut_to(from);
    the.remembered_at = nowhere;
    the.block_start = from;
    the.block_used = 0;
    write_changes(true);
    return fail();
}

// The block's records one at a time, each without its links to records not
// yet written, and after each the records of the block that link to it.
bool write_by_records(uint32_t start, uint32_t end) {
    if (!tree_writer::cut_back(start)) return fail();
    the.block_start = start;
    uint8_t raw[record];
    for (uint32_t at = start; at < end; at += record) {
        copy(raw, the.block + (at - start), record);
        strip_links_into(raw, at + record, end);
        if (!tree_writer::append(at, raw, record)) return lose_records(start, at, end);
        the.block_start = at + record;
        // Its parents in the block are new records too: no durable link
        // leads into them yet.
        for (uint32_t parent = start; parent < at; parent += record) {
            const uint8_t* bytes = the.block + (parent - start);
            if (!links_into(bytes, at, at + record)) continue;
            copy(raw, bytes, record);
            strip_links_into(raw, at + record, end);
            if (!tree_writer::append(parent, raw, record))
                return lose_records(start, at + record, end);
        }
    }
    return true;
}

bool is_stripped(uint32_t k) { return (the.stripped[k / 8] >> (k % 8) & 1) != 0; }

// Takes the block's links into itself out of the records the head holds
// (it gives them back); false when a record it does not hold has one.
bool strip_block(uint32_t start, uint32_t end) {
    uint8_t held[record];
    for (uint32_t k = 0; k < (block_records + 7) / 8; ++k) the.stripped[k] = 0;
    for (uint32_t k = 0; k * record < the.block_used; ++k) {
        uint8_t* raw = the.block + k * record;
        if (!links_into(raw, start, end)) continue;
        if (!tree_head::get(start + k * record, held)) return false;
        the.stripped[k / 8] = uint8_t(the.stripped[k / 8] | 1u << (k % 8));
    }
    for (uint32_t k = 0; k * record < the.block_used; ++k) {
        if (is_stripped(k)) strip_links_into(the.block + k * record, start, end);
    }
    return true;
}

// The block's records on disk, reached; the block's own links are then
// changes of the head.  A block with a record the head does not hold and a
// link into the block goes out record by record, and so does a block that
// could not be written whole (cut back first).
bool write_block() {
    if (the.block_used == 0) return true;
    uint32_t start = the.block_start;
    uint32_t end = start + the.block_used;
    if (strip_block(start, end)) {
        bool whole = tree_writer::append(start, the.block, the.block_used);
        for (uint32_t k = 0; k * record < the.block_used; ++k) {
            if (!is_stripped(k)) continue;
            tree_head::get(start + k * record, the.block + k * record);
            if (whole) tree_head::mark_changed(tree_head::place_at(start + k * record));
        }
        if (whole) {
            the.block_start = end;
            the.block_used = 0;
            return true;
        }
    }
    if (!write_by_records(start, end)) return false;
    the.block_used = 0;
    return true;
}

// A full block goes out; the changes follow once enough records wait for
// their links.
bool write_full_block() {
    if (!write_block()) return false;
    if (the.block_start - the.linked_up_to < unlinked_most) return true;
    return write_changes(true);
}

// Everything gathered or held, written.
bool write_out() {
    if (!writing()) return the.phase == store_phase::stopped;
    return write_block() && write_changes(true);
}

}  // namespace

bool attach(platform::handle tree, uint32_t new_records_most) {
    the.file = tree;
    the.opened_as = open_files::trees_opened();
    the.phase = store_phase::ready;
    the.block_used = 0;
    the.waiting = 0;
    held_pieces::clear();
    the.remembered_at = nowhere;
    uint32_t bytes;
    if (!platform::length(tree, &bytes)) {
        the.phase = store_phase::unreadable;
        return false;
    }
    // The held pieces' records on disk are kept at the top of the tree
    // memory, where it is large enough to spare them.
    uint32_t granted =
        platform::tree_memory_reserve(tree_store_sizes::memory_wanted(bytes, new_records_most));
    uint32_t kept = granted / 2 >= held_pieces::keep_bytes ? held_pieces::keep_bytes : 0;
    held_pieces::keep_in(granted - kept, kept);
    tree_head::start(granted - kept);
    if (!head_load::load(tree, bytes, the.block, block_bytes)) the.phase = store_phase::unreadable;
    uint8_t root[record] = {};
    uint8_t key[hcb_field_size] = {};
    if (bytes >= record &&
        (tree_head::get(0, root) || platform::read_at(tree, 0, root, record) == int32_t(record))) {
        journal_format::fold_key(root + hcb_call_at, key);
    }
    tree_writer::take(tree, bytes, key);
    the.length_limit = platform::tree_length_limit(tree);
    the.block_start = the.linked_up_to = bytes;
    return true;
}

bool length(uint32_t* bytes) {
    if (the.phase == store_phase::unreadable || !holds(the.file)) return false;
    *bytes = the.block_start + the.block_used;
    return true;
}

namespace {

hcb_read_result read_record(uint32_t place, uint8_t raw[hcb_record_size], bool with_bbs = true) {
    uint32_t end;
    if (!length(&end)) return hcb_read_result::failed;
    if (place >= end || end - place < record) return hcb_read_result::short_read;
    if (tree_head::get(place, raw, with_bbs)) return hcb_read_result::whole;
    // Not a record's place: whatever it overlaps is written first.
    if (tree_head::place_at(place) == tree_head::no_place) write_out();
    if (the.remembered_at == place) {
        copy(raw, the.remembered, record);  // a descent's record, read again where it stops
        return hcb_read_result::whole;
    }
    uint32_t on_disk = place < the.block_start ? the.block_start - place : 0;
    if (on_disk > record) on_disk = record;
    if (on_disk > 0 && platform::read_at(the.file, place, raw, on_disk) != int32_t(on_disk)) {
        return hcb_read_result::failed;
    }
    if (on_disk < record)
        copy(raw + on_disk, the.block + (place + on_disk - the.block_start), record - on_disk);
    held_pieces::overlay(place, raw);
    copy(the.remembered, raw, record);
    the.remembered_at = place;
    return hcb_read_result::whole;
}

// A piece held for a record on disk that the head does not hold.
bool hold_piece(uint32_t at, const uint8_t* value, bool text = false) {
    if (held_pieces::hold(at, value, text)) return true;
    if (!write_table_out()) return false;
    return held_pieces::hold(at, value, text) || fail();
}

// A whole record written at once, once everything before it is written and
// synced, and the write is in the journal.
bool write_at_once(uint32_t place, const uint8_t* raw) {
    if (!write_out()) return false;
    uint8_t before[record];
    if (platform::read_at(the.file, place, before, record) != int32_t(record)) {
        the.phase = store_phase::unreadable;
        return false;
    }
    tree_head::forget(place, record);
    forget_remembered_over(place, record);
    tree_head::put(place, raw);
    if (tree_writer::begin_changes() && tree_writer::add_change(place, before, raw) &&
        tree_writer::commit_changes() && tree_writer::make(place, raw, record)) {
        return true;
    }
    return fail();
}

// A record on disk that the head does not hold: its changed pieces held.
bool write_unheld(uint32_t place, const uint8_t* raw) {
    uint8_t now[record];
    if (the.remembered_at == place) {
        copy(now, the.remembered, record);
    } else if (read_record(place, now) != hcb_read_result::whole) {
        return write_at_once(place, raw);
    }
    if (now[hcb_status_at] != raw[hcb_status_at]) return write_at_once(place, raw);
    // Texts and links alike held in four-byte pieces: texts_at covers the
    // fields behind the status, the last piece overlapping the one before.
    // Room for every changed piece first: a record's change never reaches
    // the disk in part.
    constexpr uint32_t texts_at[] = {1, 5, 9, hcb_left_at - 4};
    uint32_t pieces = 0;
    for (uint32_t f : texts_at) pieces += same(now + f, raw + f, 4) ? 0 : 1;
    for (uint32_t f = hcb_left_at; f <= hcb_right_at; f += hcb_right_at - hcb_left_at)
        pieces += same(now + f, raw + f, 4) ? 0 : 1;
    if (held_pieces::count() + pieces > held_pieces::most && !write_table_out()) return false;
    if (pieces > 0) held_pieces::keep_old(place, now);
    for (uint32_t f : texts_at) {
        if (!same(now + f, raw + f, 4) && !hold_piece(place + f, raw + f, true)) return false;
    }
    for (uint32_t f = hcb_left_at; f <= hcb_right_at; f += hcb_right_at - hcb_left_at) {
        if (!same(now + f, raw + f, 4) && !hold_piece(place + f, raw + f)) return false;
    }
    copy(the.remembered, raw, record);
    the.remembered_at = place;
    if (journal_full()) return write_out();
    return true;
}

bool write_on_disk(uint32_t place, const uint8_t* raw) {
    uint32_t index = tree_head::place_at(place);
    if (index == tree_head::no_place) return write_at_once(place, raw);
    uint8_t now[record];
    if (!tree_head::get(place, now)) return write_unheld(place, raw);
    forget_remembered_over(place, record);  // a fragment's record overlapping it
    if (same(now, raw, record)) return true;
    // Where the head keeps no texts bit (DOS), a change is held whole.
    bool links_only = same(now, raw, hcb_left_at);
    bool links_alone = tree_store_sizes::links_alone && links_only;
    bool held = links_alone ? tree_head::replace_links(place, raw) : tree_head::replace(place, raw);
    if (!held) return write_at_once(place, raw);
    count_waiting(index, now, raw, links_only);
    if (links_alone) {
        tree_head::mark_changed(index);
    } else {
        tree_head::mark_texts_changed(index);
    }
    if (journal_full()) return write_out();
    return true;
}

// A record at a place that a link already reaches (the end of the file or a
// fragment there, or the root of a tree without one): everything before it
// written, then it alone, synced (tree_writer.cpp, rule 2).
bool write_reached_alone(uint32_t place, const uint8_t* raw) {
    if (!write_out()) return false;
    tree_head::forget(place, record);
    forget_remembered_over(place, record);
    if (!tree_writer::write_alone(place, raw)) return fail();
    the.block_start = place + record;
    if (place < record) the.linked_up_to = the.block_start;
    tree_head::add(place, raw);
    return true;
}

bool write_into_block(uint32_t place, const uint8_t* raw) {
    forget_remembered_over(place, record);
    uint32_t from = place - the.block_start;
    if (from == the.block_used) {
        // A new run of places starts only with nothing changed in the head.
        if (tree_head::starts_run(place) && !write_out()) return false;
        if (the.block_used + record > block_bytes && !write_full_block()) return false;
        from = place - the.block_start;
        copy(the.block + from, raw, record);
        the.block_used += record;
        tree_head::add(place, raw);
        return true;
    }
    if (from > the.block_used) return false;
    if (from + record > the.block_used) {
        // Over the tail of the block's last record.
        return write_reached_alone(place, raw);
    }
    copy(the.block + from, raw, record);
    if (tree_head::place_at(place) == tree_head::no_place) {
        tree_head::forget(place, record);
    } else {
        tree_head::put(place, raw);
    }
    return true;
}

#if KORVALD_TREE_LINKS_ALONE
void put_link(uint8_t* raw, uint32_t link_at, uint32_t value) {
    for (uint32_t k = 0; k < 4; ++k) raw[link_at + k] = uint8_t(value >> (8 * k));
}

bool write_link_whole(uint32_t place, uint32_t link_at, uint32_t value);

// A link of a record on disk that the head holds: its links packed anew,
// its texts left as they are (now and raw read its BBS as zeros).  A link
// that does not pack goes the whole record's way.
bool write_held_link(uint32_t index, uint32_t place, const uint8_t* now, uint32_t link_at,
                     uint32_t value) {
    uint8_t raw[record];
    forget_remembered_over(place, record);  // a fragment's record overlapping it
    copy(raw, now, record);
    put_link(raw, link_at, value);
    if (same(now, raw, record)) return true;
    if (!tree_head::replace_links(place, raw)) return write_link_whole(place, link_at, value);
    count_waiting(index, now, raw, true);
    tree_head::mark_changed(index);
    if (journal_full()) return write_out();
    return true;
}

// A link of a record on disk that the head does not hold: held as a piece,
// as write_unheld holds a changed link, without reading the record.
bool write_unheld_link(uint32_t place, uint32_t link_at, const uint8_t* value) {
    if (!hold_piece(place + link_at, value)) return false;
    if (the.remembered_at == place) {
        copy(the.remembered + link_at, value, 4);
    } else {
        forget_remembered_over(place, record);  // a fragment's record overlapping it
    }
    if (journal_full()) return write_out();
    return true;
}

// The record read whole, its link changed, written whole.
bool write_link_whole(uint32_t place, uint32_t link_at, uint32_t value) {
    uint8_t raw[record];
    if (tree_store::read(place, raw) != hcb_read_result::whole) {
        the.phase = store_phase::unreadable;
        return false;
    }
    put_link(raw, link_at, value);
    return tree_store::write(place, raw);
}

bool write_link_on_disk(uint32_t place, uint32_t link_at, uint32_t value) {
    uint32_t index = tree_head::place_at(place);
    if (index == tree_head::no_place) return write_link_whole(place, link_at, value);
    uint8_t now[record];
    if (tree_head::get(place, now)) return write_held_link(index, place, now, link_at, value);
    uint8_t bytes[4];
    put_link(bytes, 0, value);
    return write_unheld_link(place, link_at, bytes);
}

#endif

bool write_record(uint32_t place, const uint8_t raw[hcb_record_size]) {
    if (place == 0 && the.block_start < record && the.block_used == 0)
        return write_reached_alone(place, raw);
    if (place >= the.block_start) return write_into_block(place, raw);
    if (the.block_start - place >= record) return write_on_disk(place, raw);
    if (!write_out()) return false;
    if (the.block_start - place >= record) return write_on_disk(place, raw);
    return write_reached_alone(place, raw);
}

}  // namespace

hcb_read_result read(uint32_t place, uint8_t raw[hcb_record_size]) {
    return read_record(place, raw);
}

hcb_read_result read_passing(uint32_t place, uint8_t raw[hcb_record_size]) {
    return read_record(place, raw, false);
}

bool write(uint32_t place, const uint8_t raw[hcb_record_size]) {
    if (!writing() || !holds(the.file)) return false;
    return write_record(place, raw);
}

bool write_link(uint32_t place, const uint8_t raw[hcb_record_size], uint32_t link_at) {
    if (!writing() || !holds(the.file)) return false;
#if KORVALD_TREE_LINKS_ALONE
    uint32_t value = uint32_t(raw[link_at]) | uint32_t(raw[link_at + 1]) << 8 |
                     uint32_t(raw[link_at + 2]) << 16 | uint32_t(raw[link_at + 3]) << 24;
#endif
#if KORVALD_TREE_LINKS_ALONE
    if (place < the.block_start && the.block_start - place >= record)
        return write_link_on_disk(place, link_at, value);
    return write_link_whole(place, link_at, value);
#else
    // Where the head keeps no texts bit (DOS), a change is held whole: the
    // record read whole (the head or the descent's last read holds it),
    // its link set.
    uint8_t whole[record];
    if (read_record(place, whole) != hcb_read_result::whole) {
        the.phase = store_phase::unreadable;
        return false;
    }
    copy(whole + link_at, raw + link_at, 4);
    return write_record(place, whole);
#endif
}

bool write_reached(uint32_t place, const uint8_t raw[hcb_record_size]) {
    if (!writing() || !holds(the.file)) return false;
    return write_reached_alone(place, raw);
}

store_failure failure() {
    if (the.phase == store_phase::unreadable) return store_failure::tree_read;
    if (tree_writer::journal_failed()) return store_failure::journal_write;
    return the.phase == store_phase::failed ? store_failure::tree_write : store_failure::none;
}

bool room_for(uint32_t place) {
    return place <= 0x7FFFFFFFu && the.length_limit >= hcb_record_size &&
           place <= the.length_limit - hcb_record_size;
}

bool flush() {
    if (the.phase == store_phase::unreadable || !holds(the.file)) return false;
    return write_out();
}

bool holds(platform::handle tree) {
    return tree != platform::no_handle && tree == the.file &&
           the.opened_as == open_files::trees_opened();
}

bool finish() {
    if (!flush() || !writing()) return false;
    return tree_writer::finish() || fail();
}

void abandon() {
    if (the.phase != store_phase::detached) the.phase = store_phase::stopped;
}

void let_go() {
    tree_writer::let_go();
    the.file = platform::no_handle;
    the.phase = store_phase::detached;
}

}  // namespace tree_store
