// Piece reading under the text-mode rules, and buffered writing.
#include "text_io.h"

namespace {
constexpr int end_of_file = -1;
constexpr int read_error = -2;
constexpr uint8_t end_of_file_mark = 0x1A;
}  // namespace

piece_reader::piece_reader(platform::handle file, read_mode mode)
    : file_(file), mode_(mode) {}

int piece_reader::next_byte() {
    for (;;) {
        if (at_end_) return end_of_file;
        if (used_ == filled_) {
            int32_t got = platform::read(file_, buffer_, sizeof buffer_);
            if (got < 0) return read_error;
            if (got == 0) {
                at_end_ = true;
                return end_of_file;
            }
            filled_ = uint32_t(got);
            used_ = 0;
        }
        uint8_t byte = buffer_[used_++];
        if (mode_ == read_mode::binary) return byte;
        if (byte == end_of_file_mark) {
            at_end_ = true;
            return end_of_file;
        }
        if (byte != '\r') return byte;
    }
}

int32_t piece_reader::next(char* piece, uint32_t max) {
    uint32_t length = 0;
    while (length < max) {
        int byte = next_byte();
        if (byte == read_error) return -1;
        if (byte == end_of_file) break;
        piece[length++] = char(byte);
        if (byte == '\n') break;
    }
    piece[length] = 0;
    return int32_t(length);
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
