// SPDX-License-Identifier: MIT
// The in-memory platform double.
#include "memory_platform.h"

#include <string.h>
#include <strings.h>

#include "console.h"
#include "open_files.h"
#include "platform.h"
#include "sector_cut.h"
#include "station_names.h"
#include "veltrim.h"

namespace memory_platform {
namespace {

using open_files::file_role;

// A file as this platform opened it; the shared table (open_files.h) holds
// its index as the native handle, with its role and position.
struct open_entry {
    std::string name;
    bool open = false;
    bool is_temp = false;
};

station the_station;
std::vector<open_entry> handles;
std::map<std::string, file> temps;

const char* const list_name = station_names::list;
const char* const new_list_name = station_names::new_list;
const char* const tree_name = station_names::tree;

// A point at which the power may go.
void cut_point() {
    if (++the_station.cut_points == the_station.power_cut_at) throw process_crash{};
}

// ---- The disk behind the power-cut model ----

int new_node() { return the_station.disk.next_node++; }

void directory_changed(directory_op::action what, const std::string& name, const std::string& to,
                       int node) {
    if (!the_station.disk_modelled) return;
    directory_op op;
    op.what = what;
    op.name = name;
    op.to = to;
    op.node = node;
    the_station.disk.pending.push_back(op);
}

void apply(const directory_op& op, std::map<std::string, int>* names) {
    switch (op.what) {
        case directory_op::create:
            (*names)[op.name] = op.node;
            break;
        case directory_op::rename:
            names->erase(op.name);
            (*names)[op.to] = op.node;
            break;
        case directory_op::remove:
            names->erase(op.name);
            break;
    }
}

void sync_directory() {
    for (const directory_op& op : the_station.disk.pending)
        apply(op, &the_station.disk.durable_names);
    the_station.disk.pending.clear();
}

// The directory that holds the tree, as a station whose tree a symlink puts
// elsewhere has it: the operations on the tree's and the journal's names
// alone are made durable (the tree's only when the layer keeps it).
void sync_tree_directory() {
    std::vector<directory_op> left;
    for (const directory_op& op : the_station.disk.pending) {
        bool tree = strcasecmp(op.name.c_str(), tree_name) == 0;
        bool journal = strcasecmp(op.name.c_str(), station_names::tree_log) == 0;
        if (journal || (tree && the_station.flush_keeps_tree_name)) {
            apply(op, &the_station.disk.durable_names);
        } else {
            left.push_back(op);
        }
    }
    the_station.disk.pending = left;
}

// Makes the live bytes of the file behind node durable.
void sync_contents(int node) {
    if (!the_station.disk_modelled) return;
    for (auto& f : the_station.files) {
        if (f.second.node == node) the_station.disk.durable_bytes[node] = f.second.bytes;
    }
    the_station.disk.unsynced.erase(node);
}

disk_state state_of(const std::map<std::string, int>& names) {
    disk_state state;
    for (const auto& [name, node] : names) {
        auto it = the_station.disk.durable_bytes.find(node);
        state[name] = it == the_station.disk.durable_bytes.end() ? "" : it->second;
    }
    return state;
}

// Removes a station file by name; false when there was none.
bool remove_file(const std::string& name) {
    auto it = the_station.files.find(name);
    if (it == the_station.files.end()) return false;
    directory_changed(directory_op::remove, name, "", it->second.node);
    the_station.files.erase(it);
    return true;
}

// Counts a call; true when this call is the one that must fail.  A planned
// crash throws instead.
bool fails(call kind) {
    cut_point();
    fault_plan& plan = the_station.faults;
    if (plan.only_kind && plan.kind != kind) return false;
    ++the_station.calls_made;
    if (plan.fail_call == 0 || the_station.calls_made < plan.fail_call) return false;
    if (the_station.calls_made > plan.fail_call && !plan.persistent) return false;
    if (plan.crash) throw process_crash{};
    return true;
}

file* file_of(open_entry& e) {
    if (e.is_temp) {
        auto it = temps.find(e.name);
        return it == temps.end() ? nullptr : &it->second;
    }
    auto it = the_station.files.find(e.name);
    return it == the_station.files.end() ? nullptr : &it->second;
}

open_entry& raw(const open_files::open_file& f) { return handles[size_t(f.native)]; }

platform::handle add_handle(const std::string& name, bool is_temp, file_role role) {
    open_entry e;
    e.name = name;
    e.open = true;
    e.is_temp = is_temp;
    size_t index = 0;
    while (index < handles.size() && handles[index].open) ++index;
    if (index == handles.size())
        handles.push_back(e);
    else
        handles[index] = e;
    int open_now = 0;
    for (const open_entry& h : handles) open_now += h.open ? 1 : 0;
    if (open_now > the_station.max_open) the_station.max_open = open_now;
    return open_files::track(open_files::native_file(index), role);
}

int64_t bytes_on_disk() {
    int64_t total = 0;
    for (auto& f : the_station.files) total += int64_t(f.second.bytes.size());
    for (auto& f : temps) total += int64_t(f.second.bytes.size());
    return total;
}

void log(const std::string& line) { the_station.log.push_back(line); }

}  // namespace

station& current() { return the_station; }

void reset() {
    flush_console();  // what a run left gathered, out to the station that goes
    the_station = station();
#ifdef KORVALD_SMALL_TREE_MEMORY
    // The build whose tree store has buffers of a few records: a memory of
    // five records too, reached by copies alone, as on DOS.
    the_station.tree_memory_bytes = 5 * 14 + 4;
    the_station.tree_memory_flat = false;
#endif
    open_files::forget_all();
    handles.clear();
    temps.clear();
}

void fail_nth(call kind, int64_t nth, bool crash) {
    the_station.faults.fail_call = nth;
    the_station.faults.crash = crash;
    the_station.faults.only_kind = true;
    the_station.faults.kind = kind;
    the_station.calls_made = 0;
}

void settle_disk() {
    disk_model& disk = the_station.disk;
    disk.durable_names.clear();
    disk.pending.clear();
    disk.unsynced.clear();
    for (auto& [name, f] : the_station.files) {
        if (f.node == 0) f.node = new_node();
        disk.durable_bytes[f.node] = f.bytes;
        disk.durable_names[name] = f.node;
    }
}

std::vector<disk_state> after_power_cut(cut_kind kind) {
    const disk_model& disk = the_station.disk;
    if (kind == cut_kind::synced_only) return {state_of(disk.durable_names)};
    if (kind == cut_kind::directory_kept) {
        std::map<std::string, int> names = disk.durable_names;
        for (const directory_op& op : disk.pending) apply(op, &names);
        return {state_of(names)};
    }
    // Every subset of the pending operations, each kept in its order; of a
    // long run of them, the subsets of the last ten behind all earlier ones.
    constexpr size_t most = 10;
    size_t first = disk.pending.size() > most ? disk.pending.size() - most : 0;
    size_t count = disk.pending.size() - first;
    std::vector<disk_state> states;
    for (uint32_t subset = 0; subset < (1u << count); ++subset) {
        std::map<std::string, int> names = disk.durable_names;
        for (size_t i = 0; i < disk.pending.size(); ++i) {
            bool kept = i < first || (subset >> (i - first) & 1) != 0;
            if (kept) apply(disk.pending[i], &names);
        }
        states.push_back(state_of(names));
    }
    return states;
}

std::vector<disk_state> after_power_cut_by_sectors(bool names_kept, uint64_t seed) {
    const disk_model& disk = the_station.disk;
    std::map<std::string, int> names = disk.durable_names;
    if (names_kept) {
        for (const directory_op& op : disk.pending) apply(op, &names);
    }
    std::map<std::string, unsynced_file> files;
    for (const auto& [name, node] : names) {
        unsynced_file& f = files[name];
        auto durable = disk.durable_bytes.find(node);
        if (durable != disk.durable_bytes.end()) f.durable = durable->second;
        f.live = f.durable;
        for (const auto& live : the_station.files) {
            if (live.second.node != node) continue;
            f.live = live.second.bytes;
            auto written = disk.unsynced.find(node);
            if (written != disk.unsynced.end()) f.sectors = written->second;
        }
    }
    return sector_cut_states(files, seed);
}

std::vector<std::string> leftover_temps() {
    std::vector<std::string> names;
    for (auto& t : temps) names.push_back(t.first);
    return names;
}

int run_veltrim() {
    open_files::forget_all();  // a new process has no files open
    try {
        platform::exit_process(veltrim_run());
    } catch (const process_exit& e) {
        return e.code;
    }
}

}  // namespace memory_platform

using namespace memory_platform;

char platform::console_buffer[256];
const uint32_t platform::console_buffer_size = sizeof platform::console_buffer;

void platform::console_write(const char* bytes, uint32_t count) {
    the_station.console.append(bytes, count);
}

int platform::read_key() {
    flush_console();
    if (the_station.keys.empty()) return key_end;
    int key = the_station.keys.front();
    the_station.keys.pop_front();
    return key;
}

bool platform::lock_station() { return !the_station.in_use; }

// The station's file of that name without regard to case, or end().
std::map<std::string, file>::iterator station_file(const char* name) {
    auto it = the_station.files.begin();
    while (it != the_station.files.end() && strcasecmp(it->first.c_str(), name) != 0) ++it;
    return it;
}

bool platform::find_station_file(const char* name) {
    if (fails(call::find_station_file) || !the_station.has_system) return false;
    return station_file(name) != the_station.files.end();
}

bool platform::rename_file(const char* from, const char* to) {
    if (fails(call::rename_file) || !the_station.has_system) return false;
    auto it = station_file(from);
    if (it == the_station.files.end() || station_file(to) != the_station.files.end()) return false;
    std::string old_name = it->first;
    the_station.files[to] = it->second;
    the_station.files.erase(old_name);
    directory_changed(directory_op::rename, old_name, to, the_station.files[to].node);
    log("rename " + old_name + " " + to);
    return true;
}

bool platform::delete_file(const char* name) {
    if (fails(call::delete_file) || !the_station.has_system) return false;
    auto it = station_file(name);
    if (it == the_station.files.end()) return false;
    log("delete " + it->first);
    return remove_file(it->first);
}

bool platform::flush_directory() {
    if (fails(call::flush_directory)) return false;
    sync_directory();
    return true;
}

platform::handle platform::open_list() {
    if (fails(call::open_list) || !the_station.has_system) return no_handle;
    if (the_station.files.count(list_name) == 0) return no_handle;
    return add_handle(list_name, false, file_role::plain);
}

bool platform::list_is_writable() {
    if (fails(call::list_is_writable)) return false;
    auto it = the_station.files.find(list_name);
    return it != the_station.files.end() && !it->second.read_only;
}

platform::handle platform::create_new_list() {
    if (fails(call::create_new_list) || !the_station.has_system) return no_handle;
    if (the_station.files.count(new_list_name) != 0) remove_file(new_list_name);
    file created;
    created.node = new_node();
    the_station.files[new_list_name] = created;
    directory_changed(directory_op::create, new_list_name, "", created.node);
    log("create KORVALD.HBN");
    return add_handle(new_list_name, false, file_role::new_list);
}

bool platform::replace_list(handle new_list) {
    open_files::open_file* f = open_files::find(new_list);
    if (f == nullptr) return false;
    raw(*f).open = false;
    open_files::forget(new_list);
    if (fails(call::replace_list)) {
        remove_file(new_list_name);
        return false;
    }
    // The layers' steps, each a point at which the power may go.
    int node = the_station.files[new_list_name].node;
    for (size_t i = 0; i < the_station.replace_steps.size(); ++i) {
        if (i > 0) cut_point();
        switch (the_station.replace_steps[i]) {
            case replace_step::sync_contents:
                sync_contents(node);
                break;
            case replace_step::rename:
                the_station.files[list_name] = the_station.files[new_list_name];
                the_station.files.erase(new_list_name);
                directory_changed(directory_op::rename, new_list_name, list_name, node);
                log("replace KORVALD.HBB");
                break;
            case replace_step::sync_directory:
                sync_directory();
                break;
        }
    }
    return true;
}

bool platform::delete_list() {
    if (fails(call::delete_list)) return false;
    log("delete KORVALD.HBB");
    return remove_file(list_name);
}

platform::handle platform::open_tree() {
    if (fails(call::open_tree) || !the_station.has_system) return no_handle;
    if (the_station.tree_in_use) return tree_in_use;
    auto it = the_station.files.find(tree_name);
    if (it != the_station.files.end() && it->second.read_only) return no_handle;
    if (it == the_station.files.end()) {
        file created;
        created.node = new_node();
        the_station.files[tree_name] = created;
        directory_changed(directory_op::create, tree_name, "", created.node);
        log("create KORVALD.HCB");
    }
    return add_handle(tree_name, false, file_role::tree);
}

platform::handle platform::open_existing_tree() {
    if (fails(call::open_existing_tree) || !the_station.has_system) return no_handle;
    if (the_station.files.count(tree_name) == 0) return tree_absent;
    if (the_station.tree_in_use) return tree_in_use;
    if (the_station.files[tree_name].read_only) return no_handle;
    return add_handle(tree_name, false, file_role::tree);
}

platform::journal_state platform::find_journal() {
    // A failed look-up cannot tell that there is none.
    if (fails(call::find_journal)) return journal_state::unusable;
    if (!the_station.has_system) return journal_state::absent;
    auto it = station_file(station_names::tree_log);
    if (it == the_station.files.end()) return journal_state::absent;
    return it->second.usable ? journal_state::present : journal_state::unusable;
}

platform::handle platform::open_journal() {
    if (fails(call::open_journal) || !the_station.has_system) return no_handle;
    auto it = station_file(station_names::tree_log);
    if (it == the_station.files.end() || !it->second.usable) return no_handle;
    return add_handle(it->first, false, file_role::plain);
}

platform::handle platform::create_journal() {
    if (fails(call::create_journal) || !the_station.has_system) return no_handle;
    auto left = station_file(station_names::tree_log);
    if (left != the_station.files.end()) {
        if (!left->second.usable || left->second.read_only) return no_handle;
        remove_file(left->first);
    }
    file created;
    created.node = new_node();
    the_station.files[station_names::tree_log] = created;
    directory_changed(directory_op::create, station_names::tree_log, "", created.node);
    log(std::string("create ") + station_names::tree_log);
    return add_handle(station_names::tree_log, false, file_role::plain);
}

bool platform::delete_journal() {
    if (fails(call::delete_journal) || !the_station.has_system) return false;
    auto it = station_file(station_names::tree_log);
    if (it == the_station.files.end()) return true;
    if (!it->second.usable) return false;
    log("delete " + it->first);
    return remove_file(it->first);
}

bool platform::flush_tree_directory() {
    if (fails(call::flush_tree_directory)) return false;
    sync_tree_directory();
    return true;
}

// A rebuild's redo beside the tree; a failed look-up cannot tell that
// there is none.
bool platform::redo_pending() {
    if (fails(call::redo_pending)) return true;
    if (!the_station.has_system) return false;
    auto it = station_file(station_names::tree_redo);
    return it != the_station.files.end() && it->second.usable;
}

uint32_t platform::tree_length_limit(handle) { return the_station.tree_length_limit; }

platform::handle platform::open_station_file(const char* name) {
    if (fails(call::open_station_file) || !the_station.has_system) return no_handle;
    auto it = station_file(name);
    if (it == the_station.files.end() || it->second.read_only) return no_handle;
    return add_handle(it->first, false, file_role::plain);
}

platform::handle platform::create_station_file(const char* name) {
    if (fails(call::create_station_file) || !the_station.has_system) return no_handle;
    auto left = station_file(name);
    if (left != the_station.files.end()) remove_file(left->first);
    file created;
    created.node = new_node();
    the_station.files[name] = created;
    directory_changed(directory_op::create, name, "", created.node);
    log(std::string("create ") + name);
    return add_handle(name, false, file_role::plain);
}

platform::handle platform::create_temp() {
    if (fails(call::create_temp)) return no_handle;
    std::string name = "bucket" + std::to_string(++the_station.temps_created);
    temps[name] = file();
    return add_handle(name, true, file_role::bucket);
}

namespace {

// A read of up to count bytes at offset: the bytes read, or -1.
int32_t read_from(open_files::open_file* e, uint64_t offset, void* buffer, uint32_t count) {
    if (e == nullptr || fails(call::read)) return -1;
    file* f = file_of(raw(*e));
    if (f == nullptr) return -1;
    if (offset >= f->bytes.size()) return 0;
    uint64_t available = f->bytes.size() - offset;
    uint32_t got = uint32_t(count < available ? count : available);
    f->bytes.copy(static_cast<char*>(buffer), got, offset);
    return int32_t(got);
}

bool write_to(open_files::open_file* e, uint64_t offset, const void* bytes, uint32_t count) {
    if (e == nullptr || fails(call::write)) return false;
    const open_entry& r = raw(*e);
    file* f = file_of(raw(*e));
    if (f == nullptr) return false;
    uint64_t end = offset + count;
    uint64_t growth = end > f->bytes.size() ? end - f->bytes.size() : 0;
    int64_t capacity = the_station.faults.disk_capacity;
    if (capacity >= 0 && bytes_on_disk() + int64_t(growth) > capacity) return false;
    if (end > f->bytes.size()) f->bytes.resize(end, '\0');
    f->bytes.replace(offset, count, static_cast<const char*>(bytes), count);
    if (!r.is_temp) {
        if (the_station.disk_modelled)
            mark_written(&the_station.disk.unsynced[f->node], offset, count);
        log("write " + r.name + " @" + std::to_string(offset) + " " + std::to_string(count));
    }
    return true;
}

// The tree store's memory: a plain block, reached by its address or, as
// DOS reaches its memory, by copies alone.
std::vector<uint8_t> tree_memory;

}  // namespace

int32_t platform::read(handle h, void* buffer, uint32_t count) {
    open_files::open_file* e = open_files::find(h);
    int32_t got = read_from(e, e != nullptr ? e->position : 0, buffer, count);
    if (got > 0) e->position += uint64_t(got);
    return got;
}

bool platform::write(handle h, const void* bytes, uint32_t count) {
    open_files::open_file* e = open_files::find(h);
    if (!write_to(e, e != nullptr ? e->position : 0, bytes, count)) return false;
    e->position += count;
    return true;
}

int32_t platform::read_at(handle h, uint32_t offset, void* buffer, uint32_t count) {
    return read_from(open_files::find(h), offset, buffer, count);
}

bool platform::write_at(handle h, uint32_t offset, const void* bytes, uint32_t count) {
    return write_to(open_files::find(h), offset, bytes, count);
}

bool platform::truncate(handle h, uint32_t length) {
    open_files::open_file* e = open_files::find(h);
    if (e == nullptr || fails(call::truncate)) return false;
    open_entry& r = raw(*e);
    file* f = file_of(r);
    if (f == nullptr) return false;
    if (length < f->bytes.size()) f->bytes.resize(length);
    log("truncate " + r.name + " " + std::to_string(length));
    return true;
}

bool platform::reaches(handle, uint32_t) { return true; }

uint32_t platform::tree_memory_reserve(uint32_t wanted) {
    the_station.tree_memory_wanted = wanted;
    uint32_t bytes =
        wanted < the_station.tree_memory_bytes ? wanted : the_station.tree_memory_bytes;
    tree_memory.assign(bytes, 0xA5);
    return bytes;
}

uint8_t* platform::tree_memory_address() {
    return the_station.tree_memory_flat && !tree_memory.empty() ? tree_memory.data() : nullptr;
}

void platform::tree_memory_read(uint32_t offset, void* buffer, uint16_t count) {
    memcpy(buffer, tree_memory.data() + offset, count);
}

void platform::tree_memory_write(uint32_t offset, const void* bytes, uint16_t count) {
    memcpy(tree_memory.data() + offset, bytes, count);
}

bool platform::seek(handle h, uint32_t offset) {
    open_files::open_file* e = open_files::find(h);
    if (e == nullptr || fails(call::seek)) return false;
    e->position = offset;
    return true;
}

bool platform::length(handle h, uint32_t* bytes) {
    open_files::open_file* e = open_files::find(h);
    if (e == nullptr || fails(call::length)) return false;
    file* f = file_of(raw(*e));
    if (f == nullptr) return false;
    *bytes = uint32_t(f->bytes.size());
    return true;
}

bool platform::sync(handle h) {
    open_files::open_file* e = open_files::find(h);
    if (e == nullptr || fails(call::sync)) return false;
    open_entry& r = raw(*e);
    file* f = file_of(r);
    if (f != nullptr && !r.is_temp) sync_contents(f->node);
    log("sync " + r.name);
    return true;
}

void file_layer::close_file(const open_files::open_file& f) {
    fails(call::close);
    raw(f).open = false;
}

void file_layer::remove_bucket(const open_files::open_file& f) { temps.erase(raw(f).name); }

void file_layer::remove_new_list(const open_files::open_file&) { remove_file(new_list_name); }

// A replacement here is one call: nothing is ever left part-way.
void file_layer::settle_list() {}

void platform::exit_process(int code) {
    flush_console();
    open_files::end_run();
    throw process_exit{code};
}
