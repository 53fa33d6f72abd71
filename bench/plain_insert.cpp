// SPDX-License-Identifier: MIT
// For the benchmark only: the conversion's work written plainly, with
// nothing of veltrim's structure, to show how near the in-memory build
// (memory_layer.cpp) comes to the least that work can cost.  It reads
// SYSTEM/KORVALD.HBB whole, deals its lines three times round-robin into
// twelve buckets, upper-cases and scans each line (the core's scan_piece,
// the one part shared), inserts it into the tree held as a byte vector of
// 23-byte records, and writes SYSTEM/KORVALD.HCB once.  Lists as
// make_list.py makes them only: no line is longer than a piece, none is
// blank or begins with white space, and the tree starts empty.  run_bench.py
// compares its tree with the in-memory build's, byte for byte.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "scan.h"

namespace {

constexpr size_t record = 23;

std::string read_whole(const char* path) {
    std::string bytes;
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return bytes;
    char buffer[1 << 16];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
    fclose(f);
    return bytes;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

std::vector<std::string> dealt(const std::vector<std::string>& lines) {
    std::vector<std::string> buckets[12];
    for (size_t i = 0; i < lines.size(); ++i) buckets[i % 12].push_back(lines[i]);
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const auto& bucket : buckets) out.insert(out.end(), bucket.begin(), bucket.end());
    return out;
}

int32_t link_at(const uint8_t* raw) {
    return int32_t(uint32_t(raw[0]) | uint32_t(raw[1]) << 8 | uint32_t(raw[2]) << 16 |
                   uint32_t(raw[3]) << 24);
}

void set_link(uint8_t* raw, uint32_t value) {
    for (int i = 0; i < 4; ++i) raw[i] = uint8_t(value >> (8 * i));
}

void put_record(std::vector<uint8_t>& tree, const scanned_entry& e) {
    size_t at = tree.size();
    tree.resize(at + record, 0);
    uint8_t* raw = tree.data() + at;
    memcpy(raw + 1, e.call, strlen(e.call));
    memcpy(raw + 8, e.bbs, strlen(e.bbs));
    set_link(raw + 15, 0xFFFFFFFF);
    set_link(raw + 19, 0xFFFFFFFF);
}

// The same rules as the tree's: capitals throughout (this tree holds only
// what it wrote), an update of a record of status 0 whose BBS differs.
void insert(std::vector<uint8_t>& tree, const scanned_entry& e) {
    if (tree.empty()) return put_record(tree, e);
    size_t place = 0;
    for (;;) {
        uint8_t* raw = tree.data() + place;
        int order = strcmp(e.call, reinterpret_cast<const char*>(raw + 1));
        if (order == 0) {
            if (strcmp(e.bbs, reinterpret_cast<const char*>(raw + 8)) == 0) return;
            memset(raw + 8, 0, 7);
            memcpy(raw + 8, e.bbs, strlen(e.bbs));
            return;
        }
        size_t field = order < 0 ? 15 : 19;
        int32_t next = link_at(raw + field);
        if (next == -1) {
            set_link(raw + field, uint32_t(tree.size()));
            return put_record(tree, e);
        }
        place = size_t(next);
    }
}

}  // namespace

int main() {
    std::vector<std::string> lines = lines_of(read_whole("SYSTEM/KORVALD.HBB"));
    for (int pass = 0; pass < 3; ++pass) lines = dealt(lines);
    std::vector<uint8_t> tree;
    for (std::string& line : lines) {
        upper_case(&line[0]);
        scanned_entry entry;
        if (scan_piece(line.c_str(), &entry)) insert(tree, entry);
    }
    int fd = open("SYSTEM/KORVALD.HCB", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return 1;
    bool whole = write(fd, tree.data(), tree.size()) == ssize_t(tree.size());
    printf("Done, %zu record written\n", tree.size() / record);
    return close(fd) == 0 && whole ? 0 : 1;
}
