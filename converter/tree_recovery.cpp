// SPDX-License-Identifier: MIT
// The tree's recovery at the start of a run.
#include "tree_recovery.h"

#include "failure.h"
#include "messages.h"
#include "platform.h"
#include "station_names.h"
#include "tree_journal.h"

void recover_tree() {
    tree_journal::forget();  // a new process has no log open
    if (!platform::find_station_file(tree_journal::file_name)) return;
    tree_journal::replayed outcome = tree_journal::replayed::ignored;
    if (platform::find_station_file(station_names::tree)) {
        platform::handle tree = platform::open_station_file(station_names::tree);
        if (tree == platform::no_handle) fail(message::tree_unopenable);
        outcome = tree_journal::replay(tree);
        platform::close(tree);
    }
    if (outcome == tree_journal::replayed::failed) fail(message::tree_write_failed);
    if (!tree_journal::remove()) fail(message::tree_write_failed);
}
