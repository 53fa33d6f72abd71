// SPDX-License-Identifier: MIT
// Growing trees for tests with a plain insertion of its own, apart from the
// code under test.
#include "grown_tree.h"

#include <algorithm>
#include <random>
#include <set>

#include "tree_bytes.h"

namespace {

std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return text;
}

std::string call_of(const std::string& bytes, size_t at) {
    std::string field = bytes.substr(at + tree_layout::call_at, tree_layout::field_size);
    return field.substr(0, field.find('\0'));
}

}  // namespace

void grow_tree(std::string& bytes, const grown_entry& entry, bool linked) {
    std::string key = upper(entry.call);
    size_t at = bytes.size();
    if (at != 0 && linked) {
        size_t place = 0;
        for (;;) {
            bool smaller = key < upper(call_of(bytes, place));
            size_t link_place = place + (smaller ? tree_layout::left_at : tree_layout::right_at);
            int32_t next = link_at(bytes, link_place);
            if (next == tree_layout::no_link) {
                put_link(bytes, link_place, int32_t(at));
                break;
            }
            place = size_t(next);
        }
    }
    append(bytes, record_bytes(entry.status, entry.call, entry.bbs));
}

std::string grown_tree(const std::vector<grown_entry>& entries) {
    std::string bytes;
    std::set<std::string> keys;
    for (const grown_entry& entry : entries) {
        if (keys.insert(upper(entry.call)).second) grow_tree(bytes, entry);
    }
    return bytes;
}

std::vector<grown_entry> random_entries(uint32_t n, grown_order order, uint32_t seed) {
    std::mt19937 random(seed);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    auto text = [&](size_t shortest) {
        size_t length = random() % 4 == 0 ? 6 : shortest + random() % (7 - shortest);
        std::string made;
        for (size_t i = 0; i < length; ++i) made += alphabet[random() % alphabet.size()];
        return made;
    };
    std::vector<grown_entry> entries;
    std::set<std::string> calls;
    while (entries.size() < n) {
        std::string call = text(1);
        if (!calls.insert(call).second) continue;
        uint8_t status = random() % 8 == 0 ? uint8_t(1 + random() % 255) : 0;
        entries.push_back({status, call, text(0)});
    }
    auto by_call = [](const grown_entry& a, const grown_entry& b) { return a.call < b.call; };
    if (order != grown_order::random) std::sort(entries.begin(), entries.end(), by_call);
    if (order == grown_order::reversed) std::reverse(entries.begin(), entries.end());
    return entries;
}

std::map<std::string, std::string> record_heads(const std::string& bytes) {
    std::map<std::string, std::string> heads;
    for (size_t at = 0; at + tree_layout::record_size <= bytes.size();
         at += tree_layout::record_size) {
        heads[upper(call_of(bytes, at))] = bytes.substr(at, tree_layout::left_at);
    }
    return heads;
}
