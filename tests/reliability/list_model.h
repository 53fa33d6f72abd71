// SPDX-License-Identifier: MIT
// A plain model of what veltrim does to a station's list, written apart from
// the converter so that the reliability tests can tell which lists and trees
// a stopped run may leave: the list as found, or one pass's complete result,
// and the entries the conversion merges, in their order.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace list_model {

// The kept texts of a list read under the text-mode rules in pieces of at
// most 98 characters, in order.
std::vector<std::string> kept_texts(const std::string& list);

// The list one unordering pass writes back.
std::string one_pass(const std::string& list);

// Whether the list begins as UTF-16 text does (FF FE or FE FF), which the
// run refuses before its passes, keeping the list.
bool is_utf16(const std::string& list);

// The list as found, then after pass 1, 2 and 3: the only lists that may
// stand on disk when a run stops before the conversion deletes the list.
std::vector<std::string> pass_results(const std::string& list);

struct entry {
    std::string call;
    std::string bbs;
};

// The entries the conversion phase merges from a list that the passes
// have written, in pieces of at most 79 characters, in order.
std::vector<entry> entries(const std::string& final_list);

// Callsign to the BBS of its last entry.
std::map<std::string, std::string> last_bbs(const std::vector<entry>& merged);

// Every BBS each callsign is given anywhere in the entries.
std::map<std::string, std::vector<std::string>> all_bbs(const std::vector<entry>& merged);

}  // namespace list_model
