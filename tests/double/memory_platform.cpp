// The in-memory platform double.
#include "memory_platform.h"

#include "platform.h"
#include "veltrim.h"

namespace memory_platform {
namespace {

struct open_entry {
    std::string name;
    uint64_t position = 0;
    bool open = false;
    bool is_temp = false;
};

station the_station;
std::vector<open_entry> handles;
std::map<std::string, file> temps;

constexpr char list_name[] = "KORVALD.HBB";
constexpr char new_list_name[] = "KORVALD.HBN";
constexpr char tree_name[] = "KORVALD.HCB";

// Counts a call; true when this call is the one that must fail.  A planned
// crash throws instead.
bool fails(call kind) {
    fault_plan& plan = the_station.faults;
    if (plan.only_kind && plan.kind != kind) return false;
    ++the_station.calls_made;
    if (plan.fail_call == 0 || the_station.calls_made != plan.fail_call) return false;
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

open_entry* entry(platform::handle h) {
    if (h < 0 || size_t(h) >= handles.size() || !handles[size_t(h)].open) return nullptr;
    return &handles[size_t(h)];
}

platform::handle add_handle(const std::string& name, bool is_temp) {
    open_entry e;
    e.name = name;
    e.open = true;
    e.is_temp = is_temp;
    size_t index = 0;
    while (index < handles.size() && handles[index].open) ++index;
    if (index == handles.size()) handles.push_back(e);
    else handles[index] = e;
    int open_now = 0;
    for (const open_entry& h : handles) open_now += h.open ? 1 : 0;
    if (open_now > the_station.max_open) the_station.max_open = open_now;
    return platform::handle(index);
}

int64_t bytes_on_disk() {
    int64_t total = 0;
    for (auto& f : the_station.files) total += int64_t(f.second.bytes.size());
    for (auto& f : temps) total += int64_t(f.second.bytes.size());
    return total;
}

void log(const std::string& line) {
    the_station.log.push_back(line);
}

}  // namespace

station& current() {
    return the_station;
}

void reset() {
    the_station = station();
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

std::vector<std::string> leftover_temps() {
    std::vector<std::string> names;
    for (auto& t : temps) names.push_back(t.first);
    return names;
}

int run_veltrim() {
    try {
        platform::exit_process(veltrim_run());
    } catch (const process_exit& e) {
        return e.code;
    }
}

}  // namespace memory_platform

using namespace memory_platform;

void platform::console_write(const char* bytes, uint32_t count) {
    the_station.console.append(bytes, count);
}

int platform::read_key() {
    if (the_station.keys.empty()) return key_end;
    int key = the_station.keys.front();
    the_station.keys.pop_front();
    return key;
}

bool platform::lock_station() {
    return !the_station.in_use;
}

void platform::recover_list() {
    fails(call::recover_list);
    the_station.files.erase(new_list_name);
}

platform::handle platform::open_list() {
    if (fails(call::open_list) || !the_station.has_system) return no_handle;
    if (the_station.files.count(list_name) == 0) return no_handle;
    return add_handle(list_name, false);
}

bool platform::list_is_writable() {
    if (fails(call::list_is_writable)) return false;
    auto it = the_station.files.find(list_name);
    return it != the_station.files.end() && !it->second.read_only;
}

platform::handle platform::create_new_list() {
    if (fails(call::create_new_list) || !the_station.has_system) return no_handle;
    the_station.files[new_list_name] = file();
    log("create KORVALD.HBN");
    return add_handle(new_list_name, false);
}

bool platform::replace_list(handle new_list) {
    open_entry* e = entry(new_list);
    if (e == nullptr) return false;
    e->open = false;
    if (fails(call::replace_list)) {
        the_station.files.erase(new_list_name);
        return false;
    }
    the_station.files[list_name] = the_station.files[new_list_name];
    the_station.files.erase(new_list_name);
    log("replace KORVALD.HBB");
    return true;
}

bool platform::delete_list() {
    if (fails(call::delete_list)) return false;
    log("delete KORVALD.HBB");
    return the_station.files.erase(list_name) == 1;
}

platform::handle platform::open_tree() {
    if (fails(call::open_tree) || !the_station.has_system) return no_handle;
    auto it = the_station.files.find(tree_name);
    if (it != the_station.files.end() && it->second.read_only) return no_handle;
    if (it == the_station.files.end()) {
        the_station.files[tree_name] = file();
        log("create KORVALD.HCB");
    }
    return add_handle(tree_name, false);
}

platform::handle platform::create_temp() {
    if (fails(call::create_temp)) return no_handle;
    std::string name = "bucket" + std::to_string(++the_station.temps_created);
    temps[name] = file();
    return add_handle(name, true);
}

int32_t platform::read(handle h, void* buffer, uint32_t count) {
    open_entry* e = entry(h);
    if (e == nullptr || fails(call::read)) return -1;
    file* f = file_of(*e);
    if (f == nullptr) return -1;
    if (e->position >= f->bytes.size()) return 0;
    uint64_t available = f->bytes.size() - e->position;
    uint32_t got = uint32_t(count < available ? count : available);
    f->bytes.copy(static_cast<char*>(buffer), got, e->position);
    e->position += got;
    return int32_t(got);
}

bool platform::write(handle h, const void* bytes, uint32_t count) {
    open_entry* e = entry(h);
    if (e == nullptr || fails(call::write)) return false;
    file* f = file_of(*e);
    if (f == nullptr) return false;
    uint64_t end = e->position + count;
    uint64_t growth = end > f->bytes.size() ? end - f->bytes.size() : 0;
    int64_t capacity = the_station.faults.disk_capacity;
    if (capacity >= 0 && bytes_on_disk() + int64_t(growth) > capacity) return false;
    if (end > f->bytes.size()) f->bytes.resize(end, '\0');
    f->bytes.replace(e->position, count, static_cast<const char*>(bytes), count);
    if (!e->is_temp) log("write " + e->name + " @" + std::to_string(e->position) + " " + std::to_string(count));
    e->position = end;
    return true;
}

bool platform::seek(handle h, uint32_t offset) {
    open_entry* e = entry(h);
    if (e == nullptr || fails(call::seek)) return false;
    e->position = offset;
    return true;
}

bool platform::length(handle h, uint32_t* bytes) {
    open_entry* e = entry(h);
    if (e == nullptr || fails(call::length)) return false;
    file* f = file_of(*e);
    if (f == nullptr) return false;
    *bytes = uint32_t(f->bytes.size());
    return true;
}

bool platform::sync(handle h) {
    open_entry* e = entry(h);
    if (e == nullptr || fails(call::sync)) return false;
    log("sync " + e->name);
    return true;
}

void platform::close(handle h) {
    open_entry* e = entry(h);
    if (e == nullptr) return;
    fails(call::close);
    e->open = false;
    if (e->is_temp) temps.erase(e->name);
    if (e->name == new_list_name) the_station.files.erase(new_list_name);
}

void platform::exit_process(int code) {
    for (size_t i = 0; i < handles.size(); ++i) platform::close(platform::handle(i));
    throw process_exit{code};
}
