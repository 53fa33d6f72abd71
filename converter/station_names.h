// SPDX-License-Identifier: MIT
// The names of the station's files, in the capitals DOS gives them: the
// SYSTEM directory under the current one, and in it the list, the tree, the
// new version of the list while it is written, the old one while it is
// set aside, the log of the tree's writes while they are made, and the redo
// of a rebuild in place (hcbtool's) while it is copied into the tree.  The
// macros are for paths put together at compile time
// (STATION_SYSTEM "\\" STATION_LIST); the arrays for everything else.
#pragma once

#define STATION_SYSTEM "SYSTEM"
#define STATION_LIST "KORVALD.HBB"
#define STATION_NEW_LIST "KORVALD.HBN"
#define STATION_OLD_LIST "KORVALD.HBO"
#define STATION_TREE "KORVALD.HCB"
#define STATION_TREE_LOG "KORVALD.HCJ"
#define STATION_TREE_REDO "KORVALD.HCR"

namespace station_names {

constexpr char system_directory[] = STATION_SYSTEM;
constexpr char list[] = STATION_LIST;
constexpr char new_list[] = STATION_NEW_LIST;
constexpr char old_list[] = STATION_OLD_LIST;
constexpr char tree[] = STATION_TREE;
constexpr char tree_log[] = STATION_TREE_LOG;
constexpr char tree_redo[] = STATION_TREE_REDO;

}  // namespace station_names
