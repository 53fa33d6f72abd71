// SPDX-License-Identifier: MIT
// The one writer of the tree file (tree_writer.h).
//
// The order it keeps, cited below where each rule is kept:
//   1. A record is durable before any link to it: a change (a link into a
//      record below the synced length) is made only after the sync that
//      follows the appends it may lead to.
//   2. Bytes that a durable link reaches change only through a committed
//      journal, or are written and synced alone first: below the synced
//      length only make() writes, and only once a journal holds the write;
//      a free place that a link already reaches (or the root's place) goes
//      through write_alone().
//   3. The journal is committed only over a synced tree: begin_changes()
//      syncs first and names that length in the journal's identity.
//   4. The journal is removed only after the tree holding its writes is
//      synced: finish() syncs first.
//   5. The marker (the journal's identity and the run's starting length) is
//      durable before the first append, so that the next run can take back
//      what a stopped run appended.
//   6. Appended bytes are found on disk (platform::reaches) before a link
//      to them can be written, and the journal's before its writes are made.
#include "tree_writer.h"

#include "journal_file.h"

namespace tree_writer {
namespace {

using journal_format::journal_entry;

enum class phase {
    none,            // no tree
    unmarked,        // the tree as found, durable; no marker yet
    synced,          // every write so far durable
    appended,        // appends since the last sync, no change
    committed,       // a journal committed: its writes may be made, the tree not yet synced
    replaying,       // the recovery makes a journal's entries
    failed,          // a write of the tree failed: nothing more is written
    journal_failed,  // a write of the journal failed: nothing more is written
};

struct writer_state {
    platform::handle tree = platform::no_handle;
    phase now = phase::none;
    uint32_t synced = 0;  // below this every byte is durable
    uint32_t end = 0;     // the end of the furthest write
    uint8_t root_key[hcb_field_size] = {};
};

writer_state state;

bool writable() {
    return state.now != phase::none && state.now != phase::failed &&
           state.now != phase::journal_failed;
}

bool failure() {
    if (writable()) state.now = phase::failed;
    return false;
}

bool journal_failure() {
    if (writable()) state.now = phase::journal_failed;
    return false;
}

// Rule 5: the marker before the first write of any kind, made when the run
// first writes (a run that writes nothing makes no journal).  A marker that
// cannot be made is taken away again: nothing was written that it guards.
bool marked() {
    if (state.now != phase::unmarked) return true;
    journal_file::set_identity(state.synced, state.root_key, state.synced);
    if (journal_file::begin() && journal_file::commit()) {
        state.now = phase::synced;
        return true;
    }
    journal_file::remove();
    return journal_failure();
}

bool wrote(uint32_t offset, uint32_t count) {
    if (offset + count > state.end) state.end = offset + count;
    return true;
}

}  // namespace

void take(platform::handle tree, uint32_t length, const uint8_t root_key[hcb_field_size]) {
    journal_file::forget();  // a journal open before belongs to a tree gone
    state.tree = tree;
    state.now = phase::unmarked;
    state.synced = state.end = length;
    root_key_is(root_key);
}

void let_go() {
    journal_file::close();
    state.tree = platform::no_handle;
    state.now = phase::none;
}

void root_key_is(const uint8_t root_key[hcb_field_size]) {
    for (uint32_t i = 0; i < hcb_field_size; ++i) state.root_key[i] = root_key[i];
}

bool append(uint32_t offset, const uint8_t* bytes, uint32_t count) {
    if (!writable() || !marked()) return false;
    if (offset < state.synced) return failure();
    if (state.now == phase::synced) state.now = phase::appended;
    // Rule 6: on disk before anything may link to it.  A failed append is
    // not the writer's failure: nothing reaches those bytes, and the store
    // cuts them back.
    return platform::write_at(state.tree, offset, bytes, count) && wrote(offset, count) &&
           platform::reaches(state.tree, offset + count);
}

bool write_alone(uint32_t offset, const uint8_t raw[hcb_record_size]) {
    // Rule 2: a place a link reaches, synced alone: everything before it is
    // made durable first, so that the sync after it holds this record only.
    if (!writable() || !marked() || !sync()) return false;
    // A write that fails is cut back and made once more (a disk that was
    // full may have room once its torn end is gone).
    for (int attempt = 0;; ++attempt) {
        if (platform::write_at(state.tree, offset, raw, hcb_record_size) &&
            wrote(offset, hcb_record_size) &&
            platform::reaches(state.tree, offset + hcb_record_size)) {
            break;
        }
        if (attempt == 1 ||
            !platform::truncate(state.tree, offset > state.synced ? offset : state.synced))
            return failure();
    }
    state.now = phase::appended;
    if (offset == 0) {
        uint8_t key[hcb_field_size];
        journal_format::fold_key(raw + hcb_call_at, key);
        root_key_is(key);
    }
    return sync();
}

bool cut_back(uint32_t length) {
    if (!writable() || length < state.synced) return failure();
    if (!platform::truncate(state.tree, length)) return failure();
    state.end = length;
    return true;
}

bool begin_changes() {
    // Rules 1 and 3: the appends (and the last journal's writes) durable
    // before a new journal is written over the last one.
    if (!writable() || !marked() || !sync()) return false;
    journal_file::set_identity(state.synced, state.root_key, journal_file::marker());
    return journal_file::begin() || journal_failure();
}

bool add_change(uint32_t place, const uint8_t old_raw[hcb_record_size],
                const uint8_t new_raw[hcb_record_size]) {
    if (!writable()) return false;
    journal_entry entry;
    uint32_t first = 0;
    uint32_t count = 0;
    if (!changed_range(old_raw, new_raw, &first, &count)) return true;
    entry.place = place;
    journal_format::fold_key(old_raw + hcb_call_at, entry.key);
    entry.first = uint8_t(first);
    entry.count = uint8_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        entry.old_bytes[i] = old_raw[first + i];
        entry.new_bytes[i] = new_raw[first + i];
    }
    return journal_file::add(entry) || journal_failure();
}

bool commit_changes() {
    if (!writable()) return false;
    if (state.now != phase::synced) return failure();
    // Rule 6: the journal is synced and found on disk before its writes.
    if (!journal_file::commit()) return journal_failure();
    state.now = phase::committed;
    return true;
}

bool make(uint32_t offset, const uint8_t* bytes, uint32_t count) {
    // Rule 2: below the synced length only what a committed journal holds.
    if (state.now != phase::committed && offset < state.synced) return failure();
    if (!writable()) return false;
    if (state.now == phase::synced) state.now = phase::appended;
    return (platform::write_at(state.tree, offset, bytes, count) && wrote(offset, count)) ||
           failure();
}

uint32_t journal_bytes() { return journal_file::body_length(); }

bool sync() {
    if (!writable()) return false;
    if (state.now == phase::appended || state.now == phase::committed) {
        if (!platform::sync(state.tree)) return failure();
        state.now = phase::synced;
    }
    state.synced = state.end;
    return true;
}

bool finish() {
    // Rule 4: the tree synced, then its journal removed.  Synced even when
    // this run wrote nothing: the tree as found may not be durable yet.
    if (!writable() || !platform::sync(state.tree)) return failure();
    // A run that wrote nothing made no journal (the recovery removed any
    // before it).
    if (state.now == phase::unmarked) return true;
    state.now = phase::synced;
    state.synced = state.end;
    if (!journal_file::remove()) return journal_failure();
    state.now = phase::unmarked;
    return true;
}

void take_for_replay(platform::handle tree, uint32_t length) {
    journal_file::forget();
    state.tree = tree;
    state.now = phase::replaying;
    state.synced = state.end = length;
}

bool replay(uint32_t offset, const uint8_t* bytes, uint32_t count) {
    // Rule 2: the entries of a journal that a run committed and that
    // belongs to this tree.
    if (state.now != phase::replaying) return failure();
    return platform::write_at(state.tree, offset, bytes, count) || failure();
}

bool end_replay() {
    if (state.now != phase::replaying || !platform::sync(state.tree)) return failure();
    state.now = phase::unmarked;
    return true;
}

bool reclaim(uint32_t length) {
    // Rule 4: called once the journal's writes are synced and it is gone.
    if (state.now != phase::unmarked) return failure();
    if (!platform::truncate(state.tree, length) || !platform::sync(state.tree)) return failure();
    state.synced = state.end = length;
    return true;
}

bool failed() { return state.now == phase::failed || state.now == phase::journal_failed; }

bool journal_failed() { return state.now == phase::journal_failed; }

uint32_t synced_length() { return state.synced; }

bool changed_range(const uint8_t old_raw[hcb_record_size], const uint8_t new_raw[hcb_record_size],
                   uint32_t* first, uint32_t* count) {
    constexpr uint32_t starts[] = {hcb_call_at, hcb_bbs_at, hcb_left_at, hcb_right_at};
    constexpr uint32_t ends[] = {hcb_bbs_at, hcb_left_at, hcb_right_at, hcb_record_size};
    uint32_t from = hcb_record_size;
    uint32_t to = 0;
    for (uint32_t f = 0; f < 4; ++f) {
        bool differs = false;
        for (uint32_t i = starts[f]; i < ends[f]; ++i)
            differs = differs || old_raw[i] != new_raw[i];
        if (!differs) continue;
        if (from == hcb_record_size) from = starts[f];
        to = ends[f];
    }
    if (to == 0) return false;
    *first = from;
    *count = to - from;
    return true;
}

}  // namespace tree_writer
