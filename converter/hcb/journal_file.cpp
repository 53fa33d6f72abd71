// SPDX-License-Identifier: MIT
// The journal file (journal_file.h).
#include "journal_file.h"

#include "tree_store_sizes.h"

namespace journal_file {
namespace {

using journal_format::head_size;

constexpr uint32_t buffer_size = tree_store_sizes::journal_buffer;

// Everything the journal file keeps between calls.
struct journal_state {
    platform::handle file = platform::no_handle;
    bool name_durable = false;
    journal_format::journal_head head = {};
    uint8_t buffer[buffer_size] = {};
    uint32_t buffered = 0;
    uint32_t body = 0;  // bytes of the body written or buffered
    uint32_t crc = 0;
    uint32_t position = 0xFFFFFFFF;  // the file's position, where known
    uint32_t reached = 0;            // the file's length, found on disk
};

journal_state state;

// A write at offset; the body's writes follow one another without a seek.
// One that makes the file longer is found on disk before the next, so that
// bytes a disk lost cannot leave a hole behind a later write, where the
// file's length would not show them missing (platform::reaches).
bool write_at(uint32_t offset, const uint8_t* bytes, uint32_t count) {
    bool there = state.position == offset || platform::seek(state.file, offset);
    state.position = 0xFFFFFFFF;
    if (!there || !platform::write(state.file, bytes, count)) return false;
    state.position = offset + count;
    if (offset + count <= state.reached) return true;
    state.position = 0xFFFFFFFF;  // the check may move it
    if (!platform::reaches(state.file, offset + count)) return false;
    state.reached = offset + count;
    return true;
}

bool write_buffer() {
    uint32_t at = head_size + state.body - state.buffered;
    bool written = state.buffered == 0 || write_at(at, state.buffer, state.buffered);
    state.buffered = 0;
    return written;
}

bool put(const uint8_t* bytes, uint32_t count) {
    state.crc = journal_format::crc32(state.crc, bytes, count);
    for (uint32_t i = 0; i < count; ++i) {
        if (state.buffered == buffer_size && !write_buffer()) return false;
        state.buffer[state.buffered++] = bytes[i];
        ++state.body;
    }
    return true;
}

}  // namespace

void set_identity(uint32_t synced_length, const uint8_t root_key[hcb_field_size], uint32_t marker) {
    state.head.synced_length = synced_length;
    for (uint32_t i = 0; i < hcb_field_size; ++i) state.head.root_key[i] = root_key[i];
    state.head.marker = marker;
}

uint32_t marker() { return state.head.marker; }

bool begin() {
    if (state.file == platform::no_handle) {
        state.file = platform::create_journal();
        state.name_durable = false;
        state.position = 0;
        state.reached = 0;
        if (state.file == platform::no_handle) return false;
    }
    state.buffered = 0;
    state.body = 0;
    state.head.body_length = 0;
    state.crc = 0;
    return true;
}

bool add(const journal_format::journal_entry& entry) {
    uint8_t bytes[journal_format::entry_most];
    journal_format::encode_entry(entry, bytes);
    return put(bytes, journal_format::entry_size(entry));
}

uint32_t body_length() { return state.body; }

bool commit() {
    if (state.file == platform::no_handle || !write_buffer()) return false;
    journal_format::journal_head& head = state.head;
    head.body_length = state.body;
    head.crc = journal_format::head_crc(head, state.crc);
    uint8_t bytes[head_size];
    journal_format::encode_head(head, bytes);
    bool written = write_at(0, bytes, head_size) && platform::sync(state.file);
    state.position = 0xFFFFFFFF;  // the check on disk may move it
    if (!written || !platform::reaches(state.file, head_size + state.body)) return false;
    if (!state.name_durable && !platform::flush_tree_directory()) return false;
    state.name_durable = true;
    return true;
}

bool remove() {
    close();
    return platform::delete_journal() && platform::flush_tree_directory();
}

void close() {
    if (state.file != platform::no_handle) platform::close(state.file);
    state.file = platform::no_handle;
    state.name_durable = false;
}

void forget() {
    state.file = platform::no_handle;
    state.name_durable = false;
}

bool reader::read(uint32_t offset, uint8_t* into, uint32_t count) {
    return platform::seek(file, offset) && platform::read(file, into, count) == int32_t(count);
}

bool open_for_reading(reader* journal) {
    journal->file = platform::open_journal();
    if (journal->file == platform::no_handle) return false;
    if (platform::length(journal->file, &journal->length)) return true;
    platform::close(journal->file);
    journal->file = platform::no_handle;
    return false;
}

}  // namespace journal_file
