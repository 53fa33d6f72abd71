// The one rule every power cut is checked against, on whatever disk model
// produced the files.
#pragma once

#include <stdint.h>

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

// The stations the power-cut tests run over: an empty list, duplicates into
// a new tree and into an empty one, and lines for every bucket into a new
// tree and into one of 60 records.
const std::vector<station_case>& power_cut_stations();
