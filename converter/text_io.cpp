// SPDX-License-Identifier: MIT
// Piece reading under the text-mode rules, and buffered writing.
#include "text_io.h"

namespace {

constexpr uint8_t end_of_file_mark = 0x1A;

// The buffer the readers share on a host, and the reader whose bytes it
// holds.
uint8_t shared_buffer[io_sizes::readers_share_a_buffer ? io_buffer_bytes : 1];
const piece_reader* shared_holder = nullptr;

}  // namespace

piece_reader::piece_reader(platform::handle file, read_mode mode) : file_(file), mode_(mode) {}

uint8_t* piece_reader::buffer() { return io_sizes::readers_share_a_buffer ? shared_buffer : own_; }

bool piece_reader::refill() {
    if (at_end_ || failure_ != 0) return false;
    if (io_sizes::readers_share_a_buffer) shared_holder = this;
    int32_t got = platform::read(file_, buffer(), io_buffer_bytes);
    if (got <= 0) {
        if (got < 0) failure_ = got;
        at_end_ = true;
        return false;
    }
    filled_ = uint32_t(got);
    used_ = 0;
    return true;
}

int32_t piece_reader::next(char* piece, uint32_t max) {
    if (io_sizes::readers_share_a_buffer && used_ < filled_ && shared_holder != this) {
        failure_ = -1;  // another reader took the shared buffer: these bytes are gone
        used_ = filled_;
    }
    uint32_t length = 0;
    bool text = mode_ == read_mode::text;
    while (length < max) {
        if (used_ == filled_ && !refill()) break;
        uint8_t byte = buffer()[used_++];
        if (text && byte == end_of_file_mark) {
            at_end_ = true;
            used_ = filled_;
            break;
        }
        if (text && byte == '\r') continue;
        piece[length++] = char(byte);
        if (byte == '\n') break;
    }
    piece[length] = 0;
    if (failure_ != 0) return failure_;
    return int32_t(length);
}

// Called once, before the first piece, while the buffer is still empty.
byte_order_mark piece_reader::take_byte_order_mark() {
    if (!refill()) return byte_order_mark::none;
    const uint8_t* start = buffer();
    uint8_t first = start[0];
    // FF FE or FE FF: each byte the other with its lowest bit flipped.
    if (filled_ >= 2 && first >= 0xFE && start[1] == (first ^ 1)) return byte_order_mark::utf16;
    if (filled_ >= 3 && __builtin_memcmp(start, "\xEF\xBB\xBF", 3) == 0) {
        used_ = 3;
        return byte_order_mark::utf8;
    }
    return byte_order_mark::none;
}

void buffered_writer::attach(platform::handle file) {
    file_ = file;
    used_ = 0;
    failed_ = false;
}

bool buffered_writer::put(const char* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (used_ == sizeof buffer_ && !flush()) return false;
        buffer_[used_++] = bytes[i];
    }
    return !failed_;
}

bool buffered_writer::flush() {
    if (!failed_ && used_ > 0 && !platform::write(file_, buffer_, used_)) {
        failed_ = true;
    }
    used_ = 0;
    return !failed_;
}
