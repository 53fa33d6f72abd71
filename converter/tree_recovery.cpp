// SPDX-License-Identifier: MIT
// The tree's recovery at the start of a run.
#include "tree_recovery.h"

#include "failure.h"
#include "messages.h"
#include "platform.h"
#include "tree_journal.h"

void recover_tree() {
    tree_journal::forget();  // a new process has no log open
    if (!platform::find_station_file(tree_journal::file_name)) return;
    tree_journal::replayed outcome = tree_journal::replayed::ignored;
    // Opened and locked as the run opens it, through a station's symlink too.
    platform::handle tree = platform::open_existing_tree();
    if (tree == platform::tree_in_use) fail(message::tree_in_use);
    if (tree == platform::no_handle) fail(message::tree_unopenable);
    if (tree != platform::tree_absent) {
        outcome = tree_journal::replay(tree);
        platform::close(tree);
    }
    if (outcome == tree_journal::replayed::failed) fail(message::tree_write_failed);
    if (!tree_journal::remove()) fail(message::tree_write_failed);
}
