// SPDX-License-Identifier: MIT
// The replay of a logged run over a model disk.
#include "power_replay.h"

#include <fcntl.h>
#include <stdlib.h>

#include <vector>

#include "sector_cut.h"

namespace {

struct model_file {
    std::string live;
    std::string durable;
    std::set<uint64_t> sectors;  // written since the last fsync
};

struct open_descriptor {
    int node = -1;  // -1: not a file of SYSTEM
    bool is_system = false;
    uint64_t position = 0;
};

struct model_disk {
    std::vector<model_file> nodes;
    std::map<std::string, int> live_names;
    std::map<std::string, int> durable_names;
    std::map<int, open_descriptor> descriptors;

    replay_files files(const std::map<std::string, int>& names) const {
        replay_files out;
        for (const auto& [name, node] : names) out[name] = nodes[size_t(node)].durable;
        return out;
    }

    std::vector<replay_files> sector_states(const std::map<std::string, int>& names,
                                            uint64_t seed) const {
        std::map<std::string, unsynced_file> unsynced;
        for (const auto& [name, node] : names) {
            const model_file& f = nodes[size_t(node)];
            unsynced[name] = unsynced_file{f.durable, f.live, f.sectors};
        }
        return sector_cut_states(unsynced, seed);
    }
};

// The last component of a path, and whether the one before it is SYSTEM.
std::string last_part(const std::string& path, std::string* parent) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t cut = p.rfind('/');
    std::string name = cut == std::string::npos ? p : p.substr(cut + 1);
    std::string rest = cut == std::string::npos ? "" : p.substr(0, cut);
    size_t up = rest.rfind('/');
    *parent = up == std::string::npos ? rest : rest.substr(up + 1);
    return name;
}

// The name in SYSTEM that a path names, or "".
std::string system_name(const std::string& path) {
    std::string parent;
    std::string name = last_part(path, &parent);
    return parent == "SYSTEM" ? name : "";
}

bool is_system_directory(const std::string& path) {
    std::string parent;
    return last_part(path, &parent) == "SYSTEM";
}

// Reads one line from at; false at the end of the log.
bool next_line(const std::string& log, size_t* at, std::string* line) {
    if (*at >= log.size()) return false;
    size_t end = log.find('\n', *at);
    if (end == std::string::npos) return false;
    *line = log.substr(*at, end - *at);
    *at = end + 1;
    return true;
}

void open_file(model_disk* disk, int fd, int flags, const std::string& path) {
    open_descriptor d;
    d.is_system = is_system_directory(path);
    std::string name = system_name(path);
    bool anonymous = (flags & O_TMPFILE) == O_TMPFILE;
    if (!name.empty() && !anonymous) {
        auto it = disk->live_names.find(name);
        if (it != disk->live_names.end()) {
            d.node = it->second;
        } else {
            d.node = int(disk->nodes.size());
            disk->nodes.push_back(model_file());
            disk->live_names[name] = d.node;
        }
        if ((flags & O_TRUNC) != 0) disk->nodes[size_t(d.node)].live.clear();
    }
    disk->descriptors[fd] = d;
}

void write_file(model_disk* disk, int fd, long long offset, const std::string& bytes) {
    auto it = disk->descriptors.find(fd);
    if (it == disk->descriptors.end() || it->second.node < 0) return;
    uint64_t at = offset < 0 ? it->second.position : uint64_t(offset);
    model_file& f = disk->nodes[size_t(it->second.node)];
    if (f.live.size() < at + bytes.size()) f.live.resize(at + bytes.size(), '\0');
    f.live.replace(at, bytes.size(), bytes);
    mark_written(&f.sectors, at, bytes.size());
    if (offset < 0) it->second.position = at + bytes.size();
}

void sync(model_disk* disk, int fd) {
    auto it = disk->descriptors.find(fd);
    if (it == disk->descriptors.end()) return;
    if (it->second.is_system) disk->durable_names = disk->live_names;
    if (it->second.node >= 0) {
        model_file& f = disk->nodes[size_t(it->second.node)];
        f.durable = f.live;
        f.sectors.clear();
    }
}

void rename_file(model_disk* disk, const std::string& from, const std::string& to) {
    std::string a = system_name(from);
    std::string b = system_name(to);
    auto it = disk->live_names.find(a);
    if (a.empty() || b.empty() || it == disk->live_names.end()) return;
    int node = it->second;
    disk->live_names.erase(it);
    disk->live_names[b] = node;
}

// Replays one record; "" or why it cannot be modelled.
std::string replay_record(model_disk* disk, const std::string& log, size_t* at,
                          const std::string& head) {
    std::string a, b;
    char kind = head.empty() ? '?' : head[0];
    const char* fields = head.c_str() + (head.empty() ? 0 : 1);
    char* end = nullptr;
    switch (kind) {
        case 'O': {
            int fd = int(strtol(fields, &end, 10));
            int flags = int(strtol(end, nullptr, 10));
            if (!next_line(log, at, &a)) return "a cut-off open";
            open_file(disk, fd, flags, a);
            return "";
        }
        case 'W': {
            int fd = int(strtol(fields, &end, 10));
            long long offset = strtoll(end, &end, 10);
            size_t count = size_t(strtoull(end, nullptr, 10));
            if (*at + count > log.size()) return "a cut-off write";
            write_file(disk, fd, offset, log.substr(*at, count));
            *at += count;
            return "";
        }
        case 'T': {
            int fd = int(strtol(fields, &end, 10));
            size_t length = size_t(strtoull(end, nullptr, 10));
            auto it = disk->descriptors.find(fd);
            if (it != disk->descriptors.end() && it->second.node >= 0) {
                disk->nodes[size_t(it->second.node)].live.resize(length, '\0');
            }
            return "";
        }
        case 'S':
            sync(disk, int(strtol(fields, nullptr, 10)));
            return "";
        case 'R':
            if (!next_line(log, at, &a) || !next_line(log, at, &b)) return "a cut-off rename";
            rename_file(disk, a, b);
            return "";
        case 'U':
            if (!next_line(log, at, &a)) return "a cut-off unlink";
            if (!system_name(a).empty()) disk->live_names.erase(system_name(a));
            return "";
        case 'L': {
            int fd = int(strtol(fields, nullptr, 10));
            if (!next_line(log, at, &a)) return "a cut-off link";
            auto it = disk->descriptors.find(fd);
            if (system_name(a).empty()) return "";
            if (it == disk->descriptors.end() || it->second.node < 0)
                return "a link of an unnamed file into SYSTEM";
            disk->live_names[system_name(a)] = it->second.node;
            return "";
        }
        default:
            return "a call the replay cannot model: " + head;
    }
}

}  // namespace

replay_result replay_power_log(const std::string& log, const replay_files& initial,
                               const replay_check& check, bool sectors) {
    model_disk disk;
    for (const auto& [name, bytes] : initial) {
        disk.live_names[name] = int(disk.nodes.size());
        disk.nodes.push_back(model_file{bytes, bytes});
    }
    disk.durable_names = disk.live_names;
    replay_result result;
    size_t at = 0;
    std::string head = "start";
    for (;;) {
        ++result.points;
        result.fault = check(head, replay_cut::synced_only, disk.files(disk.durable_names));
        if (result.fault.empty())
            result.fault = check(head, replay_cut::directory_kept, disk.files(disk.live_names));
        bool changed = head == "start" || head[0] == 'W' || head[0] == 'T' || head[0] == 'S' ||
                       head[0] == 'R' || head[0] == 'U' || head[0] == 'L';
        if (sectors && changed) {
            for (bool kept : {false, true}) {
                replay_cut cut =
                    kept ? replay_cut::directory_kept_sectors : replay_cut::synced_only_sectors;
                for (const replay_files& files : disk.sector_states(
                         kept ? disk.live_names : disk.durable_names, uint64_t(result.points))) {
                    if (result.fault.empty()) result.fault = check(head, cut, files);
                }
            }
        }
        if (!result.fault.empty() || !next_line(log, &at, &head)) return result;
        result.fault = replay_record(&disk, log, &at, head);
        if (!result.fault.empty()) return result;
    }
}
