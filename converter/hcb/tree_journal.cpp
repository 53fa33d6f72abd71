// SPDX-License-Identifier: MIT
// The log of writes into the tree's records on disk.
#include "tree_journal.h"

#include "byte_order.h"

namespace tree_journal {
namespace {

constexpr uint8_t magic[4] = {'K', 'V', 'J', '1'};
constexpr uint32_t buffer_size = 512;
constexpr uint32_t entry_head = 5;

// The log being written.
platform::handle log = platform::no_handle;
bool name_durable = false;
uint8_t buffer[buffer_size];
uint32_t buffered = 0;
uint32_t body_length = 0;  // bytes of the body written or buffered
uint32_t body_crc = 0;

bool write_at(platform::handle file, uint32_t offset, const uint8_t* bytes, uint32_t count) {
    return platform::seek(file, offset) && platform::write(file, bytes, count);
}

bool write_buffer() {
    uint32_t at = header_size + body_length - buffered;
    bool written = buffered == 0 || write_at(log, at, buffer, buffered);
    buffered = 0;
    return written;
}

bool put(const uint8_t* bytes, uint32_t count) {
    body_crc = crc32(body_crc, bytes, count);
    while (count > 0) {
        if (buffered == buffer_size && !write_buffer()) return false;
        uint32_t room = buffer_size - buffered;
        uint32_t part = count < room ? count : room;
        for (uint32_t i = 0; i < part; ++i) buffer[buffered + i] = bytes[i];
        buffered += part;
        body_length += part;
        bytes += part;
        count -= part;
    }
    return true;
}

void encode_header(uint32_t length, uint32_t crc, uint8_t header[header_size]) {
    for (uint32_t i = 0; i < 4; ++i) header[i] = magic[i];
    write_le32(header + 4, int32_t(length));
    write_le32(header + 8, int32_t(crc));
}

// The CRC of a body of this length with these bytes: the length counts too,
// so that a log cut back to an earlier, shorter one's length fails.
uint32_t checked_crc(uint32_t length, uint32_t crc_of_body) {
    uint8_t length_bytes[4];
    write_le32(length_bytes, int32_t(length));
    return crc32(crc_of_body, length_bytes, 4);
}

// Reads a log file in order, a buffer at a time.
struct log_reader {
    explicit log_reader(platform::handle log_file, uint32_t log_end)
        : file(log_file), end(log_end) {}
    platform::handle file;
    uint32_t at = header_size;
    uint32_t end;
    uint32_t have = 0;
    uint32_t used = 0;
    bool failed = false;

    bool next(uint8_t* out, uint32_t count) {
        while (count > 0) {
            if (used == have && !fill()) return false;
            *out++ = buffer[used++];
            --count;
        }
        return true;
    }

    bool fill() {
        uint32_t left = end - at;
        if (left == 0) return false;
        uint32_t want = left < buffer_size ? left : buffer_size;
        if (!platform::seek(file, at) || platform::read(file, buffer, want) != int32_t(want)) {
            failed = true;
            return false;
        }
        at += want;
        have = want;
        used = 0;
        return true;
    }
};

// Walks the body's entries; with tree set, makes each write.  False when an
// entry is cut short, lies beyond tree_length, or (with tree) fails.
bool walk(platform::handle file, uint32_t length, uint32_t tree_length, platform::handle tree,
          bool* read_failed) {
    log_reader reader(file, header_size + length);
    uint8_t head[entry_head];
    uint8_t bytes[entry_most];
    uint32_t done = 0;
    while (done < length) {
        if (!reader.next(head, entry_head)) break;
        uint32_t offset = uint32_t(read_le32(head));
        uint32_t count = head[4];
        if (count == 0 || !reader.next(bytes, count)) break;
        if (offset > tree_length || tree_length - offset < count) break;
        if (tree != platform::no_handle && !write_at(tree, offset, bytes, count)) return false;
        done += entry_head + count;
    }
    *read_failed = reader.failed;
    return done == length;
}

}  // namespace

uint32_t crc32(uint32_t crc, const uint8_t* bytes, uint32_t count) {
    crc = ~crc;
    for (uint32_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

bool begin() {
    if (log == platform::no_handle) {
        log = platform::create_station_file(file_name);
        name_durable = false;
        if (log == platform::no_handle) return false;
    }
    buffered = 0;
    body_length = 0;
    body_crc = 0;
    return true;
}

bool add(uint32_t offset, const void* bytes, uint32_t count) {
    if (count == 0 || count > entry_most) return false;
    uint8_t head[entry_head];
    write_le32(head, int32_t(offset));
    head[4] = uint8_t(count);
    return put(head, entry_head) && put(static_cast<const uint8_t*>(bytes), count);
}

bool commit() {
    if (log == platform::no_handle || !write_buffer()) return false;
    uint8_t header[header_size];
    encode_header(body_length, checked_crc(body_length, body_crc), header);
    if (!write_at(log, 0, header, header_size) || !platform::sync(log)) return false;
    if (!name_durable && !platform::flush_directory()) return false;
    name_durable = true;
    return true;
}

bool remove() {
    if (log != platform::no_handle) platform::close(log);
    log = platform::no_handle;
    if (!platform::find_station_file(file_name)) return true;
    return platform::delete_file(file_name) && platform::flush_directory();
}

void forget() {
    log = platform::no_handle;
    name_durable = false;
}

replayed replay(platform::handle tree) {
    platform::handle file = platform::open_station_file(file_name);
    if (file == platform::no_handle)
        return platform::find_station_file(file_name) ? replayed::failed : replayed::none;
    uint8_t header[header_size];
    uint32_t file_length = 0;
    uint32_t tree_length = 0;
    replayed outcome = replayed::ignored;
    int32_t got = platform::seek(file, 0) ? platform::read(file, header, header_size) : -1;
    bool readable =
        got >= 0 && platform::length(file, &file_length) && platform::length(tree, &tree_length);
    uint32_t length = uint32_t(read_le32(header + 4));
    bool whole = readable && got == int32_t(header_size) && header[0] == magic[0] &&
                 header[1] == magic[1] && header[2] == magic[2] && header[3] == magic[3] &&
                 length <= file_length - header_size;
    if (!readable) outcome = replayed::failed;
    if (whole) {
        log_reader reader(file, header_size + length);
        uint32_t crc = 0;
        uint8_t byte;
        for (uint32_t i = 0; i < length && reader.next(&byte, 1); ++i) crc = crc32(crc, &byte, 1);
        bool read_failed = reader.failed;
        bool checked = !read_failed && checked_crc(length, crc) == uint32_t(read_le32(header + 8));
        if (read_failed) outcome = replayed::failed;
        if (checked && walk(file, length, tree_length, platform::no_handle, &read_failed)) {
            bool made = walk(file, length, tree_length, tree, &read_failed) && platform::sync(tree);
            outcome = made ? replayed::made : replayed::failed;
        } else if (read_failed) {
            outcome = replayed::failed;
        }
    }
    platform::close(file);
    return outcome;
}

}  // namespace tree_journal
