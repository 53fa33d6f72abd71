// SPDX-License-Identifier: MIT
// What may lie beside a tree file, found by each host's layer
// (platform/<host>/hcbtool/tree_beside.cpp) at the places veltrim's layer
// looks (platform/<host>/common/journal_places.h), under the names of
// converter/hcb/journal_name.h, without regard to letter case:
//
// - veltrim's journal of its writes into the tree's records, which only
//   veltrim completes; until then the tree on disk may lack writes it
//   holds.  In the directory that really holds the tree file, every
//   symlink resolved; and, for a tree reached through a symlink named
//   KORVALD.HCB (a station's link to its tree), also as KORVALD.HCJ beside
//   that link, where earlier builds of veltrim wrote it.
// - the redo of a rebuild made in place (tree_redo.h), in the directory
//   that really holds the tree file.
// - the station's list, KORVALD.HBB, which veltrim's next run merges again:
//   whether a journal's write that was overwritten since may be left out
//   depends on it (converter/hcb/journal_format.h).
#pragma once

#include <string>

enum class beside_state {
    absent,
    regular,      // a file on disk (readable or not)
    not_regular,  // a directory, a FIFO, a device, a dangling symlink
};

struct beside_file {
    beside_state state = beside_state::absent;
    std::string path;  // where it lies, when not absent
    std::string name;  // its name as the directory spells it
};

beside_file journal_beside(const char* tree_path);
// Absent, it gives the path a new redo takes.  path and name are empty
// when the tree's path cannot be resolved.
beside_file redo_beside(const char* tree_path);
// Whether a regular file KORVALD.HBB lies beside the path that names the
// tree (a station's SYSTEM) or in the directory that really holds it.
bool list_beside(const char* tree_path);
