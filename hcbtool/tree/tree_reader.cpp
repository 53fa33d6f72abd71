// SPDX-License-Identifier: MIT
// The tree file read in pieces (tree_reader.h).
#include "tree_reader.h"

#include <string.h>

#include "tree_file.h"

namespace {

// Pieces kept at once when the file is not read whole: 64 MiB.
constexpr size_t kept_pieces = 1024;

// Fills bytes from offset until count bytes or the end of the file; the
// number read, or -1 on a failed read.
long long read_fully(native_file file, uint64_t offset, uint8_t* bytes, size_t count, int* error) {
    size_t got = 0;
    while (got < count) {
        long long n = read_tree_file(file, offset + got, bytes + got, count - got, error);
        if (n < 0) return -1;
        // The end of the file is no error here; the caller sees it as a count smaller than it
        // asked for.
        if (n == 0) break;
        got += size_t(n);
    }
    return (long long)got;
}

}  // namespace

tree_reader::~tree_reader() {
    // A file taken through use() stays open, since its holder closes it.
    if (owned && file != no_native_file) close_tree_file(file);
}

bool tree_reader::open(const char* path) {
    opened_file opened = open_tree_file(path);
    if (opened.file == no_native_file) {
        last_error = opened.error;
        not_regular = opened.not_regular;
        return false;
    }
    file = opened.file;
    owned = true;
    file_length = opened.length;
    return true;
}

bool tree_reader::use(native_file held) {
    file = held;
    owned = false;
    return tree_file_length(held, &file_length, &last_error);
}

bool tree_reader::load_whole() {
    // Too long is not a failure: load_failed stays false, so read_span goes on piece by piece.
    if (file_length > whole_read_most) return false;
    whole.resize(size_t(file_length));
    size_t step = read_piece * 16;
    for (uint64_t at = 0; at < file_length; at += step) {
        size_t count = file_length - at < step ? size_t(file_length - at) : step;
        long long got = read_fully(file, at, whole.data() + at, count, &last_error);
        if (got < 0) {
            load_failed = true;
            return false;
        }
        if (size_t(got) < count) {
            // The file ended sooner than it was long when opened: what is
            // there is the file.
            file_length = at + uint64_t(got);
            // Length and buffer shrink together, because read_span checks only file_length before
            // it copies from the buffer.
            whole.resize(size_t(file_length));
            break;
        }
    }
    whole_loaded = true;
    return true;
}

// Each piece has one slot, its index modulo 1024, so pieces 5 and 1029 evict each other. The
// pointer returned holds good only until another call refills that slot.
const tree_reader::piece* tree_reader::piece_at(uint64_t index) {
    if (pieces.empty()) pieces.resize(kept_pieces);
    piece& slot = pieces[size_t(index % kept_pieces)];
    if (slot.index == index) return &slot;
    slot.bytes.resize(read_piece);
    long long got =
        read_fully(file, index * read_piece, slot.bytes.data(), read_piece, &last_error);
    if (got < 0) {
        // The failed read may have overwritten part of the old piece, so the slot must no longer
        // match any index asked for.
        slot.index = UINT64_MAX;
        return nullptr;
    }
    slot.index = index;
    slot.size = size_t(got);
    return &slot;
}

read_status tree_reader::read_span(uint64_t offset, uint8_t* bytes, size_t count) {
    if (load_failed) return read_status::failed;
    // Testing offset first keeps the subtraction from wrapping. In a 100-byte file, 23 bytes at 90
    // are a short read, as only 10 remain.
    if (offset > file_length || file_length - offset < count) return read_status::short_read;
    if (whole_loaded) {
        memcpy(bytes, whole.data() + offset, count);
        return read_status::whole;
    }
    size_t got = 0;
    while (got < count) {
        uint64_t at = offset + got;
        const piece* p = piece_at(at / read_piece);
        if (p == nullptr) return read_status::failed;
        size_t within = size_t(at % read_piece);
        // Reached when the file has become shorter since its length was taken: the piece then ends
        // before the place asked for.
        if (within >= p->size) return read_status::short_read;
        size_t n = p->size - within;
        // A record may straddle two pieces: 23 bytes at 65530 take 6 from piece 0, then 17 from
        // the start of piece 1.
        if (n > count - got) n = count - got;
        memcpy(bytes + got, p->bytes.data() + within, n);
        got += n;
    }
    return read_status::whole;
}
