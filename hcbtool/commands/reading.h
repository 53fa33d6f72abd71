// SPDX-License-Identifier: MIT
// The tree file of a command that only reads it (check, list, export, get,
// stats), opened in its turn: under the shared form of the locks a rebuild
// and a veltrim run take, so that it never reads a tree half written.
#pragma once

#include <stdio.h>

#include <memory>

#include "tree_reader.h"
#include "tree_replace.h"

struct tree_reading {
    replace_calls calls;
    std::unique_ptr<tree_lock> turn;
    tree_reader reader;
};

// Opens file for reading once the locks are held; while a veltrim run or a
// rebuild holds them, says so on err and returns false, as when the file
// cannot be opened.  Where the locks cannot be taken at all (no directory
// to lock, say) the file is read without them.
bool open_for_reading(tree_reading& reading, const char* file, FILE* err);
