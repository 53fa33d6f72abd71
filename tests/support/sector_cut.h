// SPDX-License-Identifier: MIT
// What a power cut may leave of files written since their last sync: each
// file keeps the bytes of its last sync plus any subset of the 512-byte
// sectors written since.  Its length is the synced length, or reaches to the
// end of a kept sector (never beyond the file as written); a sector past the
// synced length that was not kept reads as zeros.
#pragma once

#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

constexpr uint32_t disk_sector = 512;

struct unsynced_file {
    std::string durable;         // the bytes of its last sync
    std::string live;            // the bytes as written
    std::set<uint64_t> sectors;  // the sectors written since that sync
};

// Marks the sectors a write of count bytes at offset touches.
void mark_written(std::set<uint64_t>* sectors, uint64_t offset, uint64_t count);

// The bytes a cut leaves when it keeps these sectors of the file.
std::string kept_file(const unsynced_file& file, const std::vector<uint64_t>& kept);

// The states a cut may leave of files by name: every subset of their unsynced
// sectors taken together when there are at most exhaustive_most of them,
// otherwise none, all, and `samples` subsets drawn from seed (each sector kept
// with even odds).
std::vector<std::map<std::string, std::string>> sector_cut_states(
    const std::map<std::string, unsynced_file>& files, uint64_t seed, size_t exhaustive_most = 8,
    size_t samples = 24);
