// SPDX-License-Identifier: MIT
// The tree's recovery, at the start of a run and at its end, in one place.
//
// At the start, once the run holds the station and the list is recovered:
// the tree is opened and locked (not created); a rebuild's redo beside it
// (hcbtool's rebuild in place, broken off) stops the run with nothing
// written; then a journal beside it
// (journal_format.h) is judged.  One cut short before its commit was never
// acted on and is removed.  One that belongs has its entries made, the tree
// synced, and, when only the stopped run's own records lie past its marker
// and nothing links to them, the tree cut back there; then it is removed.
// One that does not belong (another tree, a restored backup, the format
// before this one, an entry no writer of ours makes) stops the run with
// nothing written; a marker alone that does not belong holds no write and
// is removed.  The tree stays open and locked for the run.
//
// At the end of a complete run: the tree synced, then its journal removed
// (tree_store::finish), before the list is deleted.  A failed or stopped
// run leaves the journal for the next run.
#pragma once

#include "platform.h"

// The tree, open and locked, or platform::tree_absent.  Ends the run with
// its message when the tree or its journal cannot be used.
platform::handle recover_tree();
