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

// Both links -1 or to a record's place in [from, to).
bool links_within(const uint8_t* raw, uint32_t from, uint32_t to) {
    for (uint32_t at = hcb_left_at; at <= hcb_right_at; at += hcb_right_at - hcb_left_at) {
        int32_t link = read_le32(raw + at);
        if (link == hcb_no_link) continue;
        if (link < int32_t(from) || uint32_t(link) >= to || uint32_t(link) % record != 0)
            return false;
    }
    return true;
}

// A record past the marker as a stopped run of ours leaves it: zeros (a
// sector a cut did not keep), or a record it appends, linking only to
// records past the marker.
bool record_ours(const uint8_t* raw, uint32_t marker) {
    bool zeros = true;
    for (uint32_t i = 0; i < record; ++i) zeros = zeros && raw[i] == 0;
    if (zeros) return true;
    return raw[hcb_status_at] == 0 && raw[hcb_call_at] != 0 &&
           text_ours(raw + hcb_call_at, false) && text_ours(raw + hcb_bbs_at, true) &&
           links_within(raw, marker, 0x7FFFFFFF);
}

// A record before the marker leaves what lies past it unreached: both its
// links -1 or to records before it.
bool record_before(const uint8_t* raw, uint32_t marker) {
    return hcb_record_sound(raw) && links_within(raw, 0, marker);
}

// Whether the records past the marker are a stopped run's own, which
// nothing reaches: the tree is then cut back to the marker.  The root
// counts as reached, so a tree the stopped run created is kept.
bool may_cut_back(tree_bytes& tree, uint32_t marker) {
    if (marker < record || marker % record != 0 || tree.length <= marker) return false;
    constexpr uint32_t chunk = 16 * record;
    uint8_t raw[chunk];
    for (uint32_t at = 0; tree.length - at >= record;) {
        uint32_t count = (tree.length - at) / record * record;
        if (count > chunk) count = chunk;
        if (at < marker && marker - at < count) count = marker - at;
        if (!tree.read(at, raw, count)) fail(message::tree_read_failed);
        for (uint32_t k = 0; k < count; k += record, at += record) {
            bool fits = at < marker ? record_before(raw + k, marker) : record_ours(raw + k, marker);
            if (!fits) return false;
        }
    }
    return true;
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
    bool cut = list_present && may_cut_back(bytes, head.marker);
    remove_journal();
    if (cut && !tree_writer::reclaim(head.marker)) fail(message::tree_write_failed);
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
