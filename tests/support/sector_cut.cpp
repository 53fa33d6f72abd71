// SPDX-License-Identifier: MIT
// The files a power cut may leave, sector by sector.
#include "sector_cut.h"

#include <utility>

namespace {

uint64_t next_random(uint64_t* state) {
    *state = *state * 6364136223846793005u + 1442695040888963407u;
    return *state >> 33;
}

using sector_ref = std::pair<std::string, uint64_t>;  // a file by name, a sector of it

std::map<std::string, std::string> state_keeping(const std::map<std::string, unsynced_file>& files,
                                                 const std::vector<sector_ref>& all,
                                                 const std::vector<bool>& kept) {
    std::map<std::string, std::vector<uint64_t>> by_file;
    for (size_t i = 0; i < all.size(); ++i) {
        if (kept[i]) by_file[all[i].first].push_back(all[i].second);
    }
    std::map<std::string, std::string> state;
    for (const auto& [name, file] : files) state[name] = kept_file(file, by_file[name]);
    return state;
}

}  // namespace

void mark_written(std::set<uint64_t>* sectors, uint64_t offset, uint64_t count) {
    if (count == 0) return;
    for (uint64_t s = offset / disk_sector; s <= (offset + count - 1) / disk_sector; ++s)
        sectors->insert(s);
}

std::string kept_file(const unsynced_file& file, const std::vector<uint64_t>& kept) {
    std::string out = file.durable;
    for (uint64_t s : kept) {
        uint64_t begin = s * disk_sector;
        if (begin >= file.live.size()) continue;
        uint64_t end =
            begin + disk_sector < file.live.size() ? begin + disk_sector : file.live.size();
        if (out.size() < end) out.resize(end, '\0');
        out.replace(begin, end - begin, file.live, begin, end - begin);
    }
    return out;
}

std::vector<std::map<std::string, std::string>> sector_cut_states(
    const std::map<std::string, unsynced_file>& files, uint64_t seed, size_t exhaustive_most,
    size_t samples) {
    std::vector<sector_ref> all;
    for (const auto& [name, file] : files) {
        for (uint64_t s : file.sectors) all.push_back({name, s});
    }
    std::vector<std::map<std::string, std::string>> states;
    if (all.size() <= exhaustive_most) {
        for (uint64_t subset = 0; subset < (uint64_t(1) << all.size()); ++subset) {
            std::vector<bool> kept(all.size());
            for (size_t i = 0; i < all.size(); ++i) kept[i] = (subset >> i & 1) != 0;
            states.push_back(state_keeping(files, all, kept));
        }
        return states;
    }
    states.push_back(state_keeping(files, all, std::vector<bool>(all.size(), false)));
    states.push_back(state_keeping(files, all, std::vector<bool>(all.size(), true)));
    uint64_t state = seed * 2654435761u + 1;
    for (size_t n = 0; n < samples; ++n) {
        std::vector<bool> kept(all.size());
        for (size_t i = 0; i < all.size(); ++i) kept[i] = (next_random(&state) & 1) != 0;
        states.push_back(state_keeping(files, all, kept));
    }
    return states;
}
