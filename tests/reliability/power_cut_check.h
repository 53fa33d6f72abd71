// SPDX-License-Identifier: MIT
// The one rule every power cut is checked against, on whatever disk model
// produced the files.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "station_cases.h"

// Empty when the files a cut left (by name or path) hold a complete list,
// as found or one pass's result (with the tree untouched before the last),
// or no list and a tree that holds every entry of the converted list;
// otherwise what is wrong.  unlinked_allowed as in tree_bounds.
std::string power_cut_fault(const station_case& c, const std::map<std::string, std::string>& files,
                            const std::string& list_name, const std::string& tree_name,
                            uint64_t unlinked_allowed = 1);

// The name a fault report gives a cut.  Every disk model lists its kinds
// of cut in this order, as far as it has them.
template <typename Kind>
const char* cut_name(Kind kind) {
    static_assert(int(Kind::synced_only) == 0 && int(Kind::directory_kept) == 1,
                  "a disk model lists its cuts in the order of the names");
    static const char* const names[] = {"synced only", "directory kept", "directory reordered"};
    return names[int(kind)];
}

// The stations the power-cut tests run over: an empty list, one line (a new
// tree of one record, which no link ever reaches), duplicates into
// a new tree and into an empty one, lines for every bucket into a new
// tree and into trees of 60 and some 200 records, and into trees the format
// allows and veltrim does not write itself: one whose link leads to its
// end, one whose link leads into a fragment at its end, one in eighteen
// runs of places (fragments between its records); and into a tree where one
// write changes both links of a record, the first across a sector boundary.
const std::vector<station_case>& power_cut_stations();

// Runs veltrim once, as an operator would, over a station's files by name;
// gives its exit code and the files it leaves.
using next_run = std::function<int(const std::map<std::string, std::string>& files,
                                   std::map<std::string, std::string>* left)>;

// Empty when the station a cut left ends as an uncut run would: with the
// list still there (complete, as found or one pass's result), the next plain
// run ends with exit code 0 and leaves the tree alone, holding every callsign
// of the old tree and of the list, each with the BBS of its last line in the
// order that run gives the list (a record whose status is not 0 unchanged);
// with the list gone, the tree already holds all of it.  Otherwise what is
// wrong.
std::string next_run_fault(const station_case& c, const std::map<std::string, std::string>& files,
                           const std::string& list_name, const std::string& tree_name,
                           const next_run& run);
