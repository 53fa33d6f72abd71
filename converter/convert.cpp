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
        case insert_result::full:
            fail(message::tree_full);
    }
}

}  // namespace

void convert_list(platform::handle tree, uint32_t* new_records) {
    print_line(message::converting);
    platform::handle list = platform::open_list();
    if (list == platform::no_handle) fail(message::list_unopenable);
    if (tree == platform::tree_absent) tree = platform::open_tree();
    if (tree == platform::tree_in_use) fail(message::tree_in_use);
    if (tree == platform::no_handle || !tree_store::attach(tree)) fail(message::tree_unopenable);
    if (!tree_store::mark())
        fail(tree_store::read_failed() ? message::tree_read_failed : message::journal_write_failed);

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
    if (!tree_store::finish())
        fail(tree_store::read_failed() ? message::tree_read_failed : message::tree_write_failed);
    platform::delete_list();
    tree_store::let_go();
    platform::close(tree);
}
