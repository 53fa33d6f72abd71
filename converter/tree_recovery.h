// SPDX-License-Identifier: MIT
// The tree's recovery at the start of a run, before anything touches it:
// a complete log of writes into the tree (KORVALD.HCJ, tree_journal.h) that
// a cut or a stop left is made in the tree, the tree synced and the log
// removed, so that the tree is whole again.
#pragma once

// Ends the run with a message when the tree cannot be read or written,
// keeping the log for the next run.
void recover_tree();
