// SPDX-License-Identifier: MIT
// The tree's recovery at the start of a run (tree_recovery.h).
#include "tree_recovery.h"

#include "failure.h"
#include "journal_file.h"
#include "journal_format.h"
#include "messages.h"
#include "station_names.h"
#include "tree_writer.h"

namespace {

using journal_format::journal_head;

constexpr uint32_t record = hcb_record_size;

// The tree's bytes for the journal's judgement.
struct tree_bytes {
    platform::handle file;
    uint32_t length;
    bool read(uint32_t offset, uint8_t* into, uint32_t count) {
        return platform::read_at(file, offset, into, count) == int32_t(count);
    }
};

// The entries' writes, through the tree's one writer.
struct replay_writer {
    bool write(uint32_t offset, const uint8_t* bytes, uint32_t count) {
        return tree_writer::replay(offset, bytes, count);
    }
};

void remove_journal() {
    if (!platform::delete_journal() || !platform::flush_tree_directory())
        fail(message::journal_write_failed);
}

// Where the records lie for the cut back: on the grid of 23 bytes from the
// file's start below the marker (a few bytes short of it may be a fragment
// a stopped run tore), and on the grid from the marker past it, where the
// stopped run appended.
struct record_grid {
    uint32_t marker;
    uint32_t length;
};

// Whether both links of a record are -1 or name a record of the grid at or
// past `from` (not a fragment, not the end); `reached` is raised to the end
// of each record they name.
bool links_reach(const uint8_t* raw, const record_grid& grid, uint32_t from, uint32_t* reached) {
    for (uint32_t at = hcb_left_at; at <= hcb_right_at; at += hcb_right_at - hcb_left_at) {
        uint32_t link = read_le32(raw + at);
        if (link == uint32_t(hcb_no_link)) continue;
        uint32_t grid_start = link < grid.marker ? 0 : grid.marker;
        if (link < from || link >= grid.length || grid.length - link < record ||
            (link - grid_start) % record != 0 ||
            (link < grid.marker && grid.marker - link < record))
            return false;
        if (link + record > *reached) *reached = link + record;
    }
    return true;
}

bool text_ours(const uint8_t* field, bool underscore) {
    bool ended = false;
    for (uint32_t i = 0; i < hcb_field_size; ++i) {
        uint8_t c = field[i];
        if (c == 0) {
            ended = true;
            continue;
        }
        bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (underscore && c == '_');
        if (ended || !ok) return false;
    }
    return ended;
}

// A record past the marker as a stopped run of ours leaves it: zeros (a
// sector a cut did not keep), or a record it appends, linking only to
// records past the marker.
bool record_ours(const uint8_t* raw, const record_grid& grid) {
    bool zeros = true;
    for (uint32_t i = 0; i < record; ++i) zeros = zeros && raw[i] == 0;
    uint32_t reached = 0;
    return zeros || (raw[hcb_status_at] == 0 && raw[hcb_call_at] != 0 &&
                     text_ours(raw + hcb_call_at, false) && text_ours(raw + hcb_bbs_at, true) &&
                     links_reach(raw, grid, grid.marker, &reached));
}

// The length to cut the tree back to, or 0 to keep it whole.  Every record
// a link reaches from the root lies below the first place, at or past the
// marker, that no record before it links to or past (records that only
// orphans link to are orphans too); what follows must be the stopped run's
// own records, and a torn one at the end.  A tree the stopped run created
// keeps its root.
uint32_t cut_back_length(tree_bytes& tree, uint32_t marker) {
    if (tree.length < record || tree.length <= marker) return 0;
    if (marker > 0 && marker < record) return 0;  // a root the run wrote over a fragment
    record_grid grid = {marker, tree.length};
    uint32_t keep = marker < record ? record : marker;
    uint8_t raw[record];
    uint32_t at = 0;
    while (at < keep) {
        if (!tree.read(at, raw, record)) fail(message::tree_read_failed);
        if (!hcb_record_sound(raw) || !links_reach(raw, grid, 0, &keep)) return 0;
        at += record;
        if (at < marker && marker - at < record) at = marker;  // past the torn fragment
    }
    if (at != keep || keep >= tree.length) return 0;
    for (; tree.length - at >= record; at += record) {
        if (!tree.read(at, raw, record)) fail(message::tree_read_failed);
        if (!record_ours(raw, grid)) return 0;
    }
    return keep;
}

void recover_journal(platform::handle tree) {
    journal_file::reader journal;
    if (!journal_file::open_for_reading(&journal)) fail(message::journal_write_failed);
    journal_head head;
    journal_format::journal_form form = journal_format::journal_read_head(journal, &head);
    switch (form) {
        case journal_format::journal_form::read_failed:
            fail(message::journal_read_failed);
        case journal_format::journal_form::incomplete:
            // Cut before its commit: none of its writes was made.
            platform::close(journal.file);
            remove_journal();
            return;
        case journal_format::journal_form::old_format:
        case journal_format::journal_form::not_ours:
            fail(message::journal_foreign);
        case journal_format::journal_form::sound:
            break;
    }
    bool marker_alone = head.body_length == 0;
    tree_bytes bytes = {tree, 0};
    if (tree != platform::tree_absent && !platform::length(tree, &bytes.length))
        fail(message::tree_read_failed);
    bool list_present = platform::find_station_file(station_names::list);
    journal_format::journal_judgement judged = {journal_format::journal_verdict::foreign, 0, 0, 0};
    if (tree != platform::tree_absent)
        judged = journal_format::journal_judge(journal, head, bytes, list_present);
    if (judged.verdict == journal_format::journal_verdict::read_failed)
        fail(message::tree_read_failed);
    if (judged.verdict == journal_format::journal_verdict::foreign) {
        if (!marker_alone) fail(message::journal_foreign);
        platform::close(journal.file);
        remove_journal();  // a marker alone holds no write: nothing is lost
        return;
    }
    tree_writer::take_for_replay(tree, bytes.length);
    replay_writer writer;
    if (judged.to_make > 0 && !journal_format::journal_make(journal, head, bytes, writer))
        fail(message::tree_write_failed);
    if (!tree_writer::end_replay()) fail(message::tree_write_failed);
    platform::close(journal.file);
    uint32_t cut = list_present ? cut_back_length(bytes, head.marker) : 0;
    remove_journal();
    if (cut != 0 && !tree_writer::reclaim(cut)) fail(message::tree_write_failed);
    tree_writer::let_go();
}

}  // namespace

platform::handle recover_tree() {
    platform::handle tree = platform::open_existing_tree();
    if (tree == platform::tree_in_use) fail(message::tree_in_use);
    if (tree == platform::no_handle) fail(message::tree_unopenable);
    // A rebuild in place still copying its new tree in: nothing may touch
    // the tree until hcbtool has completed it.
    if (platform::redo_pending()) fail(message::redo_pending);
    switch (platform::find_journal()) {
        case platform::journal_state::absent:
            return tree;
        case platform::journal_state::unusable:
            fail(message::journal_write_failed);
        case platform::journal_state::present:
            break;
    }
    recover_journal(tree);
    return tree;
}
