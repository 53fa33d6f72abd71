// SPDX-License-Identifier: MIT
// The salvage of a damaged (or sound) tree: what can be trusted from it.
#pragma once

#include "tree_reader.h"
#include "tree_records.h"

// The sound records a walk from the root reaches over good links, then the
// records that it did not reach, found at the file's real record
// boundaries between those it reached, from the end of the file towards
// its start, each kept while its key is not kept yet.  notes are kept only
// with keep_notes; the events are counted always.
gathered_tree salvage_tree(tree_reader& reader, bool keep_notes);
