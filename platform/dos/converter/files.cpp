// SPDX-License-Identifier: MIT
// Reading, writing and moving in the converter's open files on DOS, and the
// raw close beneath the shared table.  DOS moves at most 0xFFFF bytes a
// call; the converter's buffers are smaller, but longer requests are cut
// into pieces all the same.  Bytes that a file lost after they were written
// (see layer.h) make the read that misses them, the check that the tree
// reaches a length, and the sync that would vouch for them, fail.  The tree
// is read and written at offsets by the tree store in the core
// (converter/hcb): a move only where the handle does not stand already.
#include "dos_files.h"
#include "layer.h"

using namespace dos_layer;
using open_files::file_role;
using open_files::open_file;

namespace {

constexpr uint32_t most_per_call = 0x8000;

uint16_t next_part(uint32_t left) { return uint16_t(left < most_per_call ? left : most_per_call); }

// The path under which a written file can be opened again, or null: every
// file this layer writes but for a bucket, whose bytes a read checks.
const char* path_of(const open_file& file) {
    if (file.role == file_role::tree) return tree_path;
    if (file.role == file_role::new_list) return new_list_path;
    if (file.role == file_role::plain && file.tag == journal_tag) return journal_path;
    return nullptr;
}

// Where a failed call leaves the DOS handle is not known: the next call at
// an offset moves first.
constexpr uint64_t position_unknown = ~uint64_t(0);

bool stand_at(open_file& file, uint32_t offset) {
    if (file.position == offset) return true;
    uint32_t position;
    if (!dos::seek_file(dos_handle(file), 0, offset, &position)) {
        file.position = position_unknown;
        return false;
    }
    file.position = position;
    return true;
}

}  // namespace

void file_layer::close_file(const open_file& file) { dos::close_file(dos_handle(file)); }

bool dos_layer::holds_at_least(const char* path, uint32_t bytes) {
    uint16_t error;
    int opened = dos::open_file(path, dos::access_read, &error);
    if (opened < 0) return false;
    platform::handle handle = open_files::track(opened, file_role::plain);
    if (handle == platform::no_handle) return false;
    uint32_t length;
    bool known = dos::seek_file(opened, 2, 0, &length);
    open_files::close(handle);
    return known && length >= bytes;
}

int32_t platform::read(handle file, void* buffer, uint32_t count) {
    open_file* entry = open_files::find(file);
    if (entry == nullptr) return -1;
    return read_file_directly(*entry, buffer, count);
}

int32_t dos_layer::read_file_directly(open_file& file, void* buffer, uint32_t count) {
    open_file* entry = &file;
    char* into = static_cast<char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        uint16_t part = next_part(count - done);
        int32_t got = dos::read_file(dos_handle(*entry), into + done, part);
        if (got < 0) {
            entry->position = position_unknown;
            return -1;
        }
        done += uint32_t(got);
        entry->position += uint32_t(got);
        if (got < part) {
            if (entry->position < entry->written_to) return platform::lost_writes;
            break;
        }
    }
    return int32_t(done);
}

bool platform::write(handle file, const void* bytes, uint32_t count) {
    open_file* entry = open_files::find(file);
    if (entry == nullptr) return false;
    return write_file_directly(*entry, bytes, count);
}

bool dos_layer::write_file_directly(open_file& file, const void* bytes, uint32_t count) {
    open_file* entry = &file;
    const char* from = static_cast<const char*>(bytes);
    uint32_t done = 0;
    while (done < count) {
        uint16_t part = next_part(count - done);
        if (dos::write_file(dos_handle(*entry), from + done, part) != part) {
            entry->position = position_unknown;
            return false;
        }
        done += part;
        entry->position += part;
        if (entry->position > entry->written_to) entry->written_to = entry->position;
    }
    return true;
}

bool platform::seek(handle file, uint32_t offset) {
    open_file* entry = open_files::find(file);
    uint32_t position;
    if (entry == nullptr || !dos::seek_file(dos_handle(*entry), 0, offset, &position)) return false;
    entry->position = position;
    return true;
}

bool platform::length(handle file, uint32_t* bytes) {
    // The end is found by moving there; the position is put back after.
    open_file* entry = open_files::find(file);
    uint32_t position;
    return entry != nullptr && dos::seek_file(dos_handle(*entry), 2, 0, bytes) &&
           dos::seek_file(dos_handle(*entry), 0, uint32_t(entry->position), &position);
}

bool platform::sync(handle file) {
    // DOSBox's 68h leaves the host's buffer as it is; a move to where the
    // file stands makes it write the buffer out (and costs DOS nothing).
    open_file* entry = open_files::find(file);
    uint32_t position;
    if (entry == nullptr || !dos::commit_file(dos_handle(*entry)) ||
        !dos::seek_file(dos_handle(*entry), 1, 0, &position)) {
        return false;
    }
    const char* path = path_of(*entry);
    return path == nullptr || holds_at_least(path, uint32_t(entry->written_to));
}

int32_t platform::read_at(handle file, uint32_t offset, void* buffer, uint32_t count) {
    open_file* entry = open_files::find(file);
    if (entry == nullptr || !stand_at(*entry, offset)) return -1;
    return read_file_directly(*entry, buffer, count);
}

bool platform::write_at(handle file, uint32_t offset, const void* bytes, uint32_t count) {
    open_file* entry = open_files::find(file);
    return entry != nullptr && stand_at(*entry, offset) &&
           write_file_directly(*entry, bytes, count);
}

// A write of no bytes ends the file where the handle stands.
bool platform::truncate(handle file, uint32_t length) {
    open_file* entry = open_files::find(file);
    if (entry == nullptr || !stand_at(*entry, length)) return false;
    if (dos::write_file(dos_handle(*entry), entry, 0) != 0) {
        entry->position = position_unknown;
        return false;
    }
    entry->written_to = length;
    return true;
}

// Records appended to the tree must be on disk before any link to them is
// written, or a lost write would leave a link into a fragment; so must the
// journal's bytes before the writes it holds are made.
bool platform::reaches(handle file, uint32_t length) {
    open_file* entry = open_files::find(file);
    if (entry == nullptr) return false;
    uint32_t position;
    if (!dos::seek_file(dos_handle(*entry), 1, 0, &position)) return false;
    const char* path = path_of(*entry);
    return path == nullptr || holds_at_least(path, length);
}
