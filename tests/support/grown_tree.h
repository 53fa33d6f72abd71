// SPDX-License-Identifier: MIT
// Trees grown as insertion grows them, one record appended per new key and
// linked under its place, for hcbtool's rebuild and export tests; and the
// records' pairs read back from any tree file, in key order.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

struct grown_entry {
    uint8_t status;
    std::string call;
    std::string bbs;
};

// Entries in the order given; a key met again (letter case ignored) is left
// out, as insertion updates it in place.
std::string grown_tree(const std::vector<grown_entry>& entries);

// Appends a record for a new key to a tree's bytes, linked from the record
// where the descent ends (letter case ignored); or, when linked is false,
// left unlinked, as a run stopped between the record and its link leaves it.
void grow_tree(std::string& bytes, const grown_entry& entry, bool linked = true);

// n entries of random 1- to 6-character calls and 0- to 6-character BBSes
// (capitals, digits; some six characters long), some with a status not 0,
// in random, sorted or reversed order.
enum class grown_order { random, sorted, reversed };
std::vector<grown_entry> random_entries(uint32_t n, grown_order order, uint32_t seed);

// The first 15 bytes (status, call, BBS) of every whole record of a file,
// by their upper-cased call.
std::map<std::string, std::string> record_heads(const std::string& bytes);
