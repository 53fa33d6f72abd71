// SPDX-License-Identifier: MIT
// Putting a rebuilt tree in place of the file, under the lock a rebuild
// holds (tree_lock.h): by a rename over it of a new file written beside it
// (all or nothing for every program, the station program included, which
// takes no lock), or, where a rename would leave a name or a user on the
// old file, by a copy into the file itself through a redo kept beside it
// (tree_redo.h), which the next hcbtool command completes when a stop or a
// power cut broke the copy off.  The order of the steps: tree_replace.cpp.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "replace_calls.h"
#include "replace_outcome.h"
#include "tree_reader.h"

class tree_lock;

// Removes a beside-file that a stopped replacement left.  Under the lock.
replace_outcome remove_leftover(const tree_lock& lock, replace_calls& calls);

// Writes bytes beside the locked file and renames them over it with its
// owner, group and mode.  On any failure before the rename the beside-file
// is removed again and the file is as it was.
replace_outcome replace_by_rename(tree_lock& lock, const std::vector<uint8_t>& bytes,
                                  replace_calls& calls);

// Copies bytes into the locked file (its writer()) through a redo at
// redo_path; old_tree reads the file as it is.
replace_outcome replace_in_place(tree_lock& lock, const std::string& redo_path,
                                 tree_reader& old_tree, const std::vector<uint8_t>& bytes,
                                 replace_calls& calls);

// Completes the redo at redo_path, which a stopped copy left, into the
// locked file (its writer()), and removes it.
replace_outcome complete_redo(tree_lock& lock, const std::string& redo_path, replace_calls& calls);
