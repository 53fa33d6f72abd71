// SPDX-License-Identifier: MIT
// For the benchmark only: a platform layer that keeps every file in memory.
// veltrim_memory is veltrim's core with this layer and quiet_console.cpp:
// the same passes, scan and inserts, but the list is read whole once, the
// buckets, the new lists and the tree live in memory, and the tree is
// written to disk in one write when the core syncs it (no fsync).  The
// tree store is replaced too (the functions of tree_store.h at the end):
// each read and write of a record is a copy in the tree's bytes, with
// nothing between hcb_insert and memory.  It is the floor that
// run_bench.py compares veltrim against.
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "open_files.h"
#include "platform.h"
#include "station_names.h"
#include "tree_store.h"
#include "veltrim.h"

using open_files::file_role;
using open_files::open_file;

namespace {

struct memory_file {
    std::vector<uint8_t> bytes;
};

const char list_path[] = "SYSTEM/KORVALD.HBB";
const char tree_path[] = "SYSTEM/KORVALD.HCB";

memory_file list_file;
memory_file new_list_file;
memory_file tree_file;
bool list_present = false;
bool list_loaded = false;
bool tree_loaded = false;

// The whole file in one read (a second one finds the end).
bool load(const char* path, memory_file* into) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat status;
    if (fstat(fd, &status) != 0) {
        close(fd);
        return false;
    }
    into->bytes.resize(size_t(status.st_size));
    size_t done = 0;
    while (done < into->bytes.size()) {
        ssize_t got = ::read(fd, into->bytes.data() + done, into->bytes.size() - done);
        if (got <= 0) break;
        done += size_t(got);
    }
    into->bytes.resize(done);
    close(fd);
    return true;
}

bool save(const char* path, const memory_file& from) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool whole = ::write(fd, from.bytes.data(), from.bytes.size()) == ssize_t(from.bytes.size());
    return close(fd) == 0 && whole;
}

memory_file* file_of(platform::handle h) {
    open_file* f = open_files::find(h);
    return f != nullptr ? reinterpret_cast<memory_file*>(f->native) : nullptr;
}

platform::handle track(memory_file* file, file_role role) {
    return open_files::track(reinterpret_cast<intptr_t>(file), role);
}

void load_list() {
    if (!list_loaded) list_present = load(list_path, &list_file);
    list_loaded = true;
}

}  // namespace

char platform::console_buffer[1];
const uint32_t platform::console_buffer_size = sizeof platform::console_buffer;
void platform::console_write(const char*, uint32_t) {}
int platform::read_key() { return 'Y'; }
bool platform::lock_station() { return true; }

platform::handle platform::open_list() {
    load_list();
    return list_present ? track(&list_file, file_role::plain) : no_handle;
}

bool platform::list_is_writable() {
    load_list();
    return list_present;
}

platform::handle platform::create_new_list() {
    new_list_file.bytes.clear();
    return track(&new_list_file, file_role::new_list);
}

bool platform::replace_list(handle new_list) {
    open_files::forget(new_list);
    list_file.bytes.swap(new_list_file.bytes);
    return true;
}

bool platform::delete_list() {
    list_present = false;
    return unlink(list_path) == 0;
}

// As veltrim takes only a regular file for its tree: a directory there
// ends the run after the passes, which measures the passes alone.
platform::handle platform::open_tree() {
    struct stat status;
    if (stat(tree_path, &status) == 0 && !S_ISREG(status.st_mode)) return no_handle;
    if (!tree_loaded) load(tree_path, &tree_file);
    tree_loaded = true;
    return track(&tree_file, file_role::tree);
}

platform::handle platform::open_existing_tree() { return open_tree(); }

// Nothing is ever left part-way: the list is whole in memory or on disk.
// The log of writes into the tree is held in memory.
namespace {

memory_file log_file;
bool log_present = false;

bool is_log(const char* name) { return strcmp(name, station_names::tree_log) == 0; }

}  // namespace

bool platform::find_station_file(const char* name) { return is_log(name) && log_present; }

platform::handle platform::open_station_file(const char* name) {
    if (is_log(name)) return log_present ? track(&log_file, file_role::plain) : no_handle;
    return no_handle;
}

platform::handle platform::create_station_file(const char*) {
    log_file.bytes.clear();
    log_present = true;
    return track(&log_file, file_role::plain);
}

bool platform::rename_file(const char*, const char*) { return false; }

bool platform::delete_file(const char* name) {
    if (is_log(name)) log_present = false;
    return true;
}

bool platform::flush_directory() { return true; }

// The tree's journal is the same file in memory.
platform::journal_state platform::find_journal() {
    return log_present ? journal_state::present : journal_state::absent;
}

platform::handle platform::open_journal() { return open_station_file(station_names::tree_log); }

platform::handle platform::create_journal() { return create_station_file(station_names::tree_log); }

bool platform::delete_journal() { return delete_file(station_names::tree_log); }

// No rebuild of hcbtool's ever runs over a tree in memory.
bool platform::redo_pending() { return false; }

bool platform::flush_tree_directory() { return true; }

uint32_t platform::tree_length_limit(handle) { return 0x7FFFFFFF; }

platform::handle platform::create_temp() { return track(new memory_file, file_role::bucket); }

int32_t platform::read(handle h, void* buffer, uint32_t count) {
    open_file* f = open_files::find(h);
    if (f == nullptr) return -1;
    const std::vector<uint8_t>& bytes = file_of(h)->bytes;
    if (f->position >= bytes.size()) return 0;
    uint64_t left = bytes.size() - f->position;
    uint32_t got = uint32_t(count < left ? count : left);
    memcpy(buffer, bytes.data() + f->position, got);
    f->position += got;
    return int32_t(got);
}

bool platform::write(handle h, const void* data, uint32_t count) {
    open_file* f = open_files::find(h);
    if (f == nullptr) return false;
    std::vector<uint8_t>& bytes = file_of(h)->bytes;
    if (f->position + count > bytes.size()) bytes.resize(size_t(f->position + count));
    memcpy(bytes.data() + f->position, data, count);
    f->position += count;
    return true;
}

bool platform::seek(handle h, uint32_t offset) {
    open_file* f = open_files::find(h);
    if (f == nullptr) return false;
    f->position = offset;
    return true;
}

bool platform::length(handle h, uint32_t* bytes) {
    memory_file* file = file_of(h);
    if (file == nullptr) return false;
    *bytes = uint32_t(file->bytes.size());
    return true;
}

// The one write of the tree.
bool platform::sync(handle h) {
    open_file* f = open_files::find(h);
    if (f == nullptr) return false;
    return f->role != file_role::tree || save(tree_path, tree_file);
}

void file_layer::close_file(const open_file&) {}

void file_layer::remove_bucket(const open_file& file) {
    delete reinterpret_cast<memory_file*>(file.native);
}

void file_layer::remove_new_list(const open_file&) { new_list_file.bytes.clear(); }
void file_layer::settle_list() {}

// The tree's raw calls, as the recovery and the writer make them.
int32_t platform::read_at(handle h, uint32_t offset, void* buffer, uint32_t count) {
    return seek(h, offset) ? read(h, buffer, count) : -1;
}

bool platform::write_at(handle h, uint32_t offset, const void* bytes, uint32_t count) {
    return seek(h, offset) && write(h, bytes, count);
}

bool platform::truncate(handle h, uint32_t length) {
    memory_file* file = file_of(h);
    if (file == nullptr) return false;
    file->bytes.resize(length);
    return true;
}

bool platform::reaches(handle, uint32_t) { return true; }

void platform::exit_process(int code) {
    open_files::end_run();
    _exit(code);
}

// ---- The tree store over the tree's bytes in memory ----

namespace {
platform::handle tree_handle = platform::no_handle;
}  // namespace

bool tree_store::attach(platform::handle tree, uint32_t) {
    tree_handle = tree;
    return true;
}
bool tree_store::holds(platform::handle tree) { return tree != platform::no_handle; }

bool tree_store::length(uint32_t* bytes) {
    *bytes = uint32_t(tree_file.bytes.size());
    return true;
}

hcb_read_result tree_store::read(uint32_t place, uint8_t raw[hcb_record_size]) {
    const std::vector<uint8_t>& bytes = tree_file.bytes;
    if (place >= bytes.size() || bytes.size() - place < hcb_record_size) {
        return hcb_read_result::short_read;
    }
    memcpy(raw, bytes.data() + place, hcb_record_size);
    return hcb_read_result::whole;
}

hcb_read_result tree_store::read_passing(uint32_t place, uint8_t raw[hcb_record_size]) {
    return read(place, raw);
}

bool tree_store::write(uint32_t place, const uint8_t raw[hcb_record_size]) {
    std::vector<uint8_t>& bytes = tree_file.bytes;
    if (place + hcb_record_size > bytes.size()) bytes.resize(place + hcb_record_size);
    memcpy(bytes.data() + place, raw, hcb_record_size);
    return true;
}

// The link alone, copied into the tree's bytes.
bool tree_store::write_link(uint32_t place, const uint8_t raw[hcb_record_size], uint32_t link_at) {
    memcpy(tree_file.bytes.data() + place + link_at, raw + link_at, 4);
    return true;
}

bool tree_store::write_reached(uint32_t place, const uint8_t raw[hcb_record_size]) {
    return write(place, raw);
}

tree_store::store_failure tree_store::failure() { return store_failure::none; }

bool tree_store::room_for(uint32_t place) { return place <= 0x7FFFFFFFu - hcb_record_size; }
bool tree_store::flush() { return true; }
bool tree_store::finish() { return platform::sync(tree_handle); }
void tree_store::abandon() {}
void tree_store::let_go() {}

int main() { platform::exit_process(veltrim_run()); }
