// SPDX-License-Identifier: MIT
// How a step of a rebuild's turn at the tree ended (tree_lock.h,
// tree_replace.h): its status, the errno and the step, for the message.
#pragma once

#include <string>

enum class replace_status {
    done,
    in_use,        // a veltrim run or a rebuild holds the tree's lock
    no_directory,  // the directory cannot be opened for its lock
    not_regular,   // the file is a FIFO, a device or a directory
    read_only,     // the file or its directory cannot be written: nothing changed
    failed,        // a step failed before the tree changed: nothing changed
    not_synced,    // the new tree is in place, a last sync failed
    copy_pending,  // the copy into the tree failed part-way: the redo holds it
    stopped,       // a stop was asked for before the tree changed: nothing changed
    redo_damaged,  // a redo beside the tree is no whole redo: nothing changed
    redo_foreign,  // a redo beside the tree does not belong to it: nothing changed
};

struct replace_outcome {
    replace_status status = replace_status::done;
    int error = 0;          // errno of the failed step
    const char* step = "";  // which step, for the message
    std::string beside;     // the file beside the tree the step failed on
};

// An outcome with this status, the current errno and the step that failed.
replace_outcome replace_failure(replace_status status, const char* step);
