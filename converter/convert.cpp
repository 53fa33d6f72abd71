// SPDX-License-Identifier: MIT
// The conversion phase.
#include "convert.h"

#include "console.h"
#include "failure.h"
#include "hcb_insert.h"
#include "messages.h"
#include "platform.h"
#include "scan.h"
#include "text_io.h"
#include "tree_store.h"

namespace {

constexpr uint32_t piece_max = 79;

char piece[piece_max + 1];

void merge_entry(const scanned_entry& entry, uint32_t* new_records) {
    switch (hcb_insert(entry.call, entry.bbs, new_records)) {
        case insert_result::unchanged:
        case insert_result::updated:
        case insert_result::appended:
            return;
        case insert_result::damaged:
            fail(message::tree_damaged);
        case insert_result::read_failed:
            fail(message::tree_read_failed);
        case insert_result::write_failed:
            fail(message::tree_write_failed);
        case insert_result::journal_failed:
            fail(message::journal_write_failed);
        case insert_result::full:
            fail(message::tree_full);
    }
}

// The message of the tree store's last failure.
const char* failure_message() {
    switch (tree_store::failure()) {
        case tree_store::store_failure::tree_read:
            return message::tree_read_failed;
        case tree_store::store_failure::journal_write:
            return message::journal_write_failed;
        case tree_store::store_failure::none:
        case tree_store::store_failure::tree_write:
            break;
    }
    return message::tree_write_failed;
}

}  // namespace

void convert_list(platform::handle tree, uint32_t list_lines, uint32_t* new_records) {
    print_line(message::converting);
    platform::handle list = platform::open_list();
    if (list == platform::no_handle) fail(message::list_unopenable);
    bool created = tree == platform::tree_absent;
    if (created) tree = platform::open_tree();
    if (tree == platform::tree_in_use) fail(message::tree_in_use);
    if (tree == platform::no_handle || !tree_store::attach(tree, list_lines))
        fail(message::tree_unopenable);
    if (tree_store::failure() == tree_store::store_failure::tree_read)
        fail(message::tree_read_failed);  // its head could not be read

    piece_reader reader(list, read_mode::text);
    uint32_t progress = 0;
    for (;;) {
        int32_t length = reader.next(piece, piece_max);
        if (length < 0) fail(message::list_read_failed);
        if (length == 0) break;
        print_progress(message::convert_progress, ++progress, "");
        upper_case(piece);
        scanned_entry entry;
        if (scan_piece(piece, &entry)) merge_entry(entry, new_records);
    }

    platform::close(list);
    // The tree must be safe on disk before the only other copy goes; its
    // journal is then needless.
    if (!tree_store::finish()) fail(failure_message());
    // A tree this run created is there for the next run only once its name
    // is durable too.
    if (created && !platform::flush_tree_directory()) fail(message::tree_write_failed);
    platform::delete_list();
    tree_store::let_go();
    platform::close(tree);
}
