// SPDX-License-Identifier: MIT
// The reliability tests' lists and trees.
#include "station_cases.h"

#include "list_model.h"

#include "tree_bytes.h"

namespace {

uint32_t next_random(uint32_t* state) {
    *state = *state * 1103515245u + 12345u;
    return *state >> 8;
}

}  // namespace

void tree_builder::add(const std::string& call, const std::string& bbs, uint8_t status) {
    std::string record = record_bytes(status, call, bbs);
    int32_t place = int32_t(bytes.size());
    if (!bytes.empty()) {
        size_t at = 0;
        for (;;) {
            std::string key(bytes.c_str() + at + 1);
            size_t link_offset = at + (call < key ? tree_layout::left_at : tree_layout::right_at);
            int32_t link = link_at(bytes, link_offset);
            if (link == tree_layout::no_link) {
                put_link(bytes, link_offset, place);
                break;
            }
            at = size_t(link);
        }
    }
    bytes += record;
    records[call] = tree_entry{status, bbs};
}

void tree_builder::add_fragment(size_t size) { bytes += std::string(size, '\x5A'); }

std::string callsign_of(uint32_t n) {
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string call(1, chars[n % 26]);
    n /= 26;
    call += char('0' + n % 10);
    n /= 10;
    while (n > 0 && call.size() < 6) {
        call += chars[n % 36];
        n /= 36;
    }
    return call;
}

std::string make_list(uint32_t lines, uint32_t seed, bool sorted) {
    uint32_t state = seed;
    std::map<std::string, int> sorted_calls;
    std::string list;
    for (uint32_t i = 0; i < lines; ++i) {
        uint32_t r = next_random(&state);
        // One line in five names a callsign that came earlier, with another BBS.
        uint32_t n = (r % 5 == 0 && i > 0) ? next_random(&state) % i : i;
        std::string call = callsign_of(sorted ? n : n * 7919u + 13);
        std::string bbs = "HUB" + std::to_string(next_random(&state) % 40);
        std::string line = call + " @ " + bbs + ".#AREA.LAND";
        switch (r % 23) {
            case 1:
                line = "  " + line;
                break;
            case 2:
                line = "\r\n" + line;
                break;  // a blank line before it
            case 3:
                for (char& c : line) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
                break;
            case 4:
                line = call + "\t@\t" + bbs;
                break;
            case 5:
                line = "# comment " + call;
                break;  // skipped by the scan
            case 6:
                line = call;
                break;  // no BBS
            default:
                break;
        }
        list += line + "\r\n";
    }
    return list;
}

station_case empty_list() {
    station_case c{"empty", ""};
    return c;
}

station_case one_line() {
    station_case c{"one_line", "KILO @ HUB1\r\n"};
    return c;
}

station_case thirteen_lines() {
    station_case c{"thirteen_lines", ""};
    for (int i = 0; i < 12; ++i)
        c.list += "CALL" + std::to_string(i) + " @ HUB" + std::to_string(i) + "\r\n";
    c.list += "CALL0 @ LAST\r\n";
    return c;
}

station_case hundreds_with_tree() {
    station_case c{"hundreds_with_tree", make_list(300, 7, true)};
    c.has_tree = true;
    tree_builder tree;
    uint32_t state = 99;
    for (int i = 0; i < 60; ++i) {
        uint32_t n = next_random(&state) % 600;  // half of them in the list
        std::string call = callsign_of(n);
        if (tree.records.count(call) == 0)
            tree.add(call, "OLD" + std::to_string(i), i == 5 ? 1 : 0);
    }
    c.tree = tree.bytes;
    c.before = tree.records;
    return c;
}

station_case thousands_with_tree(uint32_t lines) {
    station_case c{"thousands_with_tree", make_list(lines, 11, true)};
    c.has_tree = true;
    tree_builder tree;
    uint32_t state = 5;
    for (int i = 0; i < 300; ++i) {
        std::string call = callsign_of(next_random(&state) % (2 * lines));
        if (tree.records.count(call) == 0)
            tree.add(call, "OLD" + std::to_string(i % 100), i == 7 ? 2 : 0);
    }
    c.tree = tree.bytes;
    c.before = tree.records;
    return c;
}

const expectations& expected_for(const station_case& c) {
    static std::map<std::string, expectations> made;
    auto it = made.find(c.name);
    if (it != made.end()) return it->second;
    expectations e;
    e.lists = list_model::pass_results(c.list);
    e.bounds.before = c.before;
    e.bounds.list_bbs = list_model::all_bbs(list_model::entries(e.lists[3]));
    if (c.has_tree) e.bounds.found_free_link = free_link_of(c.tree);
    return made[c.name] = e;
}
