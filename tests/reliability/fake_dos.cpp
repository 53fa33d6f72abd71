// SPDX-License-Identifier: MIT
// The in-memory DOS.
#include "fake_dos.h"

#include "dos_files.h"
#include "far_memory.h"
#include "xms.h"

#include <cstring>
#include <stdexcept>

namespace fake_dos {
namespace {

constexpr int standard_input = 0;
constexpr int standard_output = 1;
constexpr int first_file_handle = 5;
constexpr int handle_count = 20;
constexpr uint16_t error_access_denied = 0x05;
constexpr uint16_t error_too_many_files = 0x04;

struct open_handle {
    bool open = false;
    std::string path;
    uint32_t position = 0;
    uint8_t access = 0;
    bool wrote = false;  // since the last commit
};

machine the_machine;
open_handle handles[handle_count];
uint32_t input_read = 0;

// Counts a call of a file function; true when it is the one that fails.
bool fails(function f) {
    ++the_machine.calls_made;
    ++the_machine.calls_by_function[int(f)];
    if (the_machine.fail_call == 0 || the_machine.calls_made != the_machine.fail_call) return false;
    the_machine.planned = f;
    if (the_machine.stop) throw machine_stop{};
    if (the_machine.break_handler != nullptr) {
        the_machine.break_handler();
        return false;
    }
    return true;
}

bool exists(const std::string& path) { return the_machine.files.count(path) != 0; }

open_handle* file_handle(int handle) {
    if (handle < first_file_handle || handle >= handle_count || !handles[handle].open)
        return nullptr;
    return &handles[handle];
}

int take_handle(const std::string& path, uint8_t access, uint16_t* error) {
    for (int h = first_file_handle; h < handle_count; ++h) {
        if (handles[h].open) continue;
        handles[h] = open_handle{true, path, 0, access};
        return h;
    }
    *error = error_too_many_files;
    return -1;
}

// A close or commit through a handle: what it wrote reaches the disk.
void write_out(open_handle* h) {
    if (!h->wrote || !exists(h->path)) return;
    the_machine.written_out[h->path] = the_machine.files[h->path];
    the_machine.entry_on_disk.insert(h->path);
    h->wrote = false;
}

int64_t bytes_on_disk() {
    int64_t total = 0;
    for (const auto& f : the_machine.files) total += int64_t(f.second.size());
    return total;
}

std::string upper_case(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return text;
}

// A name as DOS compares it: eight characters of name and three of
// extension, padded with blanks, in capitals; a * fills the rest of its part
// with ?.  Empty for a name that no DOS directory can hold.
std::string directory_form(const std::string& name) {
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.size() > 8 || extension.size() > 3 || extension.find('.') != std::string::npos)
        return "";
    auto part = [](std::string text, size_t width) {
        size_t star = text.find('*');
        if (star != std::string::npos) text = text.substr(0, star) + std::string(width - star, '?');
        return text + std::string(width - text.size(), ' ');
    };
    return upper_case(part(base, 8) + part(extension, 3));
}

// Whether a name (no directory) matches a pattern as DOS matches it: a ?
// stands for any character, or for none at the end of name or extension.
bool matches(const std::string& name, const std::string& pattern) {
    std::string n = directory_form(name);
    std::string p = directory_form(pattern);
    if (n.empty() || p.empty()) return false;
    for (size_t i = 0; i < n.size(); ++i) {
        if (p[i] != '?' && p[i] != n[i]) return false;
    }
    return true;
}

// The search of find_first and find_next: its directory, pattern and the
// path found last.
struct search {
    std::string directory;
    std::string pattern;
    std::string last;
};
search the_search;

// The first file of the search after the one found last (after none: "").
bool next_found(const std::string& after, char* name) {
    for (auto f = the_machine.files.upper_bound(after); f != the_machine.files.end(); ++f) {
        const std::string& path = f->first;
        if (path.compare(0, the_search.directory.size(), the_search.directory) != 0) continue;
        std::string file_name = path.substr(the_search.directory.size());
        if (file_name.find('\\') != std::string::npos || !matches(file_name, the_search.pattern))
            continue;
        std::string reported = upper_case(file_name);
        for (size_t i = 0; i < 13; ++i) name[i] = i < reported.size() ? reported[i] : 0;
        the_search.last = path;
        return true;
    }
    return false;
}

}  // namespace

const char* function_name(function f) {
    static const char* const names[function_count] = {
        "open",   "create", "read",  "write",  "seek",       "commit",   "close",
        "delete", "rename", "flush", "exists", "find_first", "find_next"};
    return names[int(f)];
}

machine& current() { return the_machine; }

void reset() {
    the_machine = machine();
    drop_open_handles();
}

void drop_open_handles() {
    for (open_handle& h : handles) h = open_handle();
    input_read = 0;
}

bool stops_during(int (*program)()) {
    try {
        program();
    } catch (const machine_stop&) {
        return true;
    }
    return false;
}

void settle_disk() {
    the_machine.written_out = the_machine.files;
    the_machine.entry_on_disk.clear();
    for (const auto& f : the_machine.files) the_machine.entry_on_disk.insert(f.first);
}

std::map<std::string, std::string> after_power_cut(cut_kind kind) {
    std::map<std::string, std::string> disk;
    for (const auto& f : the_machine.files) {
        if (kind == cut_kind::synced_only && the_machine.entry_on_disk.count(f.first) == 0)
            continue;
        auto out = the_machine.written_out.find(f.first);
        disk[f.first] = out == the_machine.written_out.end() ? "" : out->second;
    }
    return disk;
}

std::vector<std::string> system_files() {
    std::vector<std::string> names;
    for (const auto& f : the_machine.files) names.push_back(f.first.substr(f.first.find('\\') + 1));
    return names;
}

}  // namespace fake_dos

using namespace fake_dos;

int dos::open_file(const char* path, uint8_t access, uint16_t* error) {
    if (fails(function::open)) {
        the_machine.planned_path = path;
        *error = error_access_denied;
        return -1;
    }
    bool refused = the_machine.directories.count(path) != 0 ||
                   (access != access_read && the_machine.read_only.count(path) != 0);
    if (refused) {
        *error = error_access_denied;
        return -1;
    }
    if (!exists(path)) {
        *error = error_file_not_found;
        return -1;
    }
    return take_handle(path, access, error);
}

int dos::create_new_file(const char* path, uint16_t* error) {
    if (fails(function::create)) {
        *error = error_access_denied;
        return -1;
    }
    if (exists(path) || the_machine.directories.count(path) != 0) {
        *error = error_file_exists;
        return -1;
    }
    int handle = take_handle(path, access_read_write, error);
    if (handle >= 0) {
        the_machine.files[path] = "";
        the_machine.written_out[path] = "";
    }
    return handle;
}

int32_t dos::read_file(int handle, void* buffer, uint16_t count) {
    if (handle == standard_input) {
        if (input_read >= the_machine.input.size()) return 0;
        static_cast<char*>(buffer)[0] = the_machine.input[input_read++];
        return 1;
    }
    if (fails(function::read)) return -1;
    open_handle* h = file_handle(handle);
    if (h == nullptr || h->access == access_write || !exists(h->path)) return -1;
    const std::string& bytes = the_machine.files[h->path];
    if (h->position >= bytes.size()) return 0;
    uint32_t got = uint32_t(bytes.size() - h->position);
    if (got > count) got = count;
    bytes.copy(static_cast<char*>(buffer), got, h->position);
    h->position += got;
    return int32_t(got);
}

int32_t dos::write_file(int handle, const void* bytes, uint16_t count) {
    if (handle == standard_output) {
        the_machine.console.append(static_cast<const char*>(bytes), count);
        if (the_machine.output_information & raw_mode_bit) {
            the_machine.raw_console.append(static_cast<const char*>(bytes), count);
        }
        return count;
    }
    open_handle* h = file_handle(handle);
    if (fails(function::write)) {
        if (h != nullptr) the_machine.planned_path = h->path;
        return -1;
    }
    if (h == nullptr || h->access == access_read || !exists(h->path)) return -1;
    std::string& file = the_machine.files[h->path];
    h->wrote = true;
    if (count > 0 && ++the_machine.file_writes == the_machine.lost_write) {
        the_machine.lost_write_path = h->path;
        the_machine.lost_write_at = h->position;
        the_machine.lost_write_appended = h->position >= file.size();
        the_machine.lost_write_count = count;
        h->position += count;
        return count;
    }
    if (count == 0) {  // 40h with no bytes truncates the file here
        file.resize(h->position);
        return 0;
    }
    uint64_t end = uint64_t(h->position) + count;
    uint64_t room = ~uint64_t(0);
    if (the_machine.disk_capacity >= 0) {
        int64_t free_bytes = the_machine.disk_capacity - bytes_on_disk();
        room = uint64_t(free_bytes > 0 ? free_bytes : 0) + file.size();
    }
    uint64_t stored_end = end < room ? end : room;
    if (stored_end < h->position) stored_end = h->position;
    uint32_t stored = uint32_t(stored_end - h->position);
    if (file.size() < stored_end) file.resize(stored_end, '\0');
    file.replace(h->position, stored, static_cast<const char*>(bytes), stored);
    uint64_t& longest = the_machine.longest[h->path];
    if (file.size() > longest) longest = file.size();
    if (stored < count && !the_machine.silent_full_disk) {
        h->position += stored;
        return int32_t(stored);
    }
    h->position += count;
    return count;
}

bool dos::seek_file(int handle, uint8_t origin, uint32_t offset, uint32_t* position) {
    open_handle* h = file_handle(handle);
    if (fails(function::seek)) {
        if (h != nullptr) the_machine.planned_path = h->path;
        return false;
    }
    if (h == nullptr) return false;
    uint32_t base = 0;
    if (origin == 1) base = h->position;
    if (origin == 2) base = uint32_t(the_machine.files[h->path].size());
    h->position = base + offset;
    *position = h->position;
    return true;
}

bool dos::commit_file(int handle) {
    if (fails(function::commit)) return false;
    open_handle* h = file_handle(handle);
    if (h == nullptr) return false;
    write_out(h);
    return true;
}

bool dos::close_file(int handle) {
    if (fails(function::close)) return false;
    open_handle* h = file_handle(handle);
    if (h == nullptr) return false;
    write_out(h);
    *h = open_handle();
    return true;
}

bool dos::delete_file(const char* path) {
    if (fails(function::remove)) return false;
    if (the_machine.read_only.count(path) != 0) return false;
    if (the_machine.undeletable == path &&
        (++the_machine.deletion_attempts == the_machine.undeletable_attempt ||
         the_machine.undeletable_attempt == 0)) {
        return false;
    }
    the_machine.written_out.erase(path);
    the_machine.entry_on_disk.erase(path);
    return the_machine.files.erase(path) == 1;
}

bool dos::rename_file(const char* from, const char* to) {
    if (fails(function::rename)) return false;
    if (!exists(from) || exists(to) || the_machine.directories.count(to) != 0) return false;
    the_machine.files[to] = the_machine.files[from];
    the_machine.files.erase(from);
    the_machine.written_out[to] = the_machine.written_out[from];
    the_machine.written_out.erase(from);
    if (the_machine.entry_on_disk.erase(from) == 1) the_machine.entry_on_disk.insert(to);
    for (open_handle& h : handles) {
        if (h.open && h.path == from) h.path = to;
    }
    return true;
}

void dos::flush_buffers() { fails(function::flush); }

dos::lookup dos::look_up(const char* path) {
    if (fails(function::exists)) return lookup::unknown;
    if (the_machine.directories.count(path) != 0) return lookup::directory;
    return exists(path) ? lookup::found : lookup::none;
}

// 43h00h, then 43h01h when the mark is there to clear.
bool dos::make_writable(const char* path) {
    if (fails(function::exists) || !exists(path)) return false;
    if (the_machine.read_only.count(path) == 0) return true;
    if (fails(function::exists)) return false;
    the_machine.read_only.erase(path);
    return true;
}

bool dos::find_first_file(const char* pattern, char* name) {
    if (fails(function::find_first)) return false;
    std::string wanted = pattern;
    size_t cut = wanted.rfind('\\');
    the_search = search{wanted.substr(0, cut + 1), wanted.substr(cut + 1), ""};
    return next_found("", name);
}

bool dos::find_next_file(char* name) {
    if (fails(function::find_next)) return false;
    return next_found(the_search.last, name);
}

bool dos::is_console_input(int) { return false; }

bool dos::device_information(int handle, uint16_t* information) {
    if (handle != standard_output) return false;
    *information = the_machine.output_information;
    return true;
}

bool dos::set_device_information(int handle, uint16_t information) {
    if (handle != standard_output || (the_machine.output_information & device_bit) == 0)
        return false;
    the_machine.output_information =
        uint16_t((the_machine.output_information & 0xFF00) | (information & 0xFF));
    return true;
}

uint8_t dos::read_console_key() { return 0; }

void dos::set_vector(uint8_t, void (*)()) {}

uint32_t dos::far_capacity() {
    fake_dos::machine& m = fake_dos::current();
    m.far_memory.assign(m.far_bytes, 0xCC);  // as a program finds it: anything
    return m.far_bytes;
}

void dos::far_read(uint32_t at, void* into, uint16_t count) {
    const std::vector<uint8_t>& memory = fake_dos::current().far_memory;
    if (uint64_t(at) + count > memory.size()) throw std::out_of_range("far read past the block");
    std::memcpy(into, memory.data() + at, count);
}

void dos::far_write(uint32_t at, const void* from, uint16_t count) {
    std::vector<uint8_t>& memory = fake_dos::current().far_memory;
    if (uint64_t(at) + count > memory.size()) throw std::out_of_range("far write past the block");
    std::memcpy(memory.data() + at, from, count);
}

bool dos::xms_present() { return fake_dos::current().xms_driver; }

uint16_t dos::xms_largest_free_kib() {
    fake_dos::machine& m = fake_dos::current();
    return m.xms_driver ? uint16_t(m.xms_free_kib < 0xFFFF ? m.xms_free_kib : 0xFFFF) : 0;
}

uint16_t dos::xms_total_free_kib() { return dos::xms_largest_free_kib(); }

bool dos::xms_allocate(uint16_t kib, uint16_t* handle) {
    fake_dos::machine& m = fake_dos::current();
    if (!m.xms_driver || kib > m.xms_free_kib || m.xms_refuses) return false;
    uint16_t next = 1;
    while (m.xms_blocks.count(next) != 0) ++next;
    m.xms_blocks[next].assign(size_t(kib) * 1024, 0xCC);
    m.xms_free_kib -= kib;
    *handle = next;
    return true;
}

bool dos::xms_free(uint16_t handle) {
    fake_dos::machine& m = fake_dos::current();
    auto block = m.xms_blocks.find(handle);
    if (block == m.xms_blocks.end()) return false;
    m.xms_free_kib += uint32_t(block->second.size() / 1024);
    m.xms_blocks.erase(block);
    return true;
}

namespace {

uint8_t* xms_span(uint16_t handle, uint32_t at, uint16_t count) {
    fake_dos::machine& m = fake_dos::current();
    auto block = m.xms_blocks.find(handle);
    if (block == m.xms_blocks.end()) throw std::logic_error("XMS move with a handle not allocated");
    if (count % 2 != 0) throw std::logic_error("XMS move of an odd length");
    if (uint64_t(at) + count > block->second.size())
        throw std::out_of_range("XMS move past the block");
    return block->second.data() + at;
}

}  // namespace

bool dos::xms_read(uint16_t handle, uint32_t at, void* into, uint16_t count) {
    std::memcpy(into, xms_span(handle, at, count), count);
    return true;
}

bool dos::xms_write(uint16_t handle, uint32_t at, const void* from, uint16_t count) {
    std::memcpy(xms_span(handle, at, count), from, count);
    return true;
}
