// SPDX-License-Identifier: MIT
// The lists (and trees) the reliability tests run veltrim over, made by
// fixed rules so that every run sees the same bytes.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "tree_inspect.h"

struct station_case {
    const char* name;
    std::string list;
    bool has_tree = false;
    std::string tree;                          // bytes of the tree file, when it exists
    std::map<std::string, tree_entry> before;  // its records, by callsign
};

// A tree file built by plain insertion of callsigns in the order given;
// statuses may be set to mark records this system must not rewrite.
struct tree_builder {
    void add(const std::string& call, const std::string& bbs, uint8_t status = 0);
    // Bytes of a record cut short (a full disk) at the end: the records
    // added after them start where they end.
    void add_fragment(size_t size);
    std::string bytes;
    std::map<std::string, tree_entry> records;
};

// A callsign made from a number: letters and digits, 1 to 6 characters.
std::string callsign_of(uint32_t n);

// A list of `lines` entries: callsigns in sorted or scattered order, some
// repeated with another BBS, some in small letters, with blank lines,
// leading blanks and the odd comment between them.
std::string make_list(uint32_t lines, uint32_t seed, bool sorted);

station_case empty_list();
station_case one_line();
station_case thirteen_lines();
station_case hundreds_with_tree();
// A few thousand lines, with a tree of some hundred records that shares
// callsigns with the list.
station_case thousands_with_tree(uint32_t lines);

// What every check of one case needs, worked out once by the list model:
// the list as found and after pass 1, 2 and 3, and what the tree may hold.
struct expectations {
    std::vector<std::string> lists;
    tree_bounds bounds;
};

const expectations& expected_for(const station_case& c);
