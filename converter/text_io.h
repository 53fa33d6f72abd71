// SPDX-License-Identifier: MIT
// Buffered reading of pieces and buffered writing, over platform handles.
//
// A piece is one line's characters up to and including its LF, but never
// more than a given number of characters; the rest of a longer line forms
// the next piece.  In text mode (the list) every CR is dropped and a 0x1A
// byte ends the file; buckets are read byte for byte.
//
// On a host every reader fills one buffer, off the stack (io_sizes.h): the
// converter reads one file at a time.  A reader whose unread bytes another
// reader has since overwritten reports a failed read rather than read them.
#pragma once

#include <stdint.h>

#include "io_sizes.h"
#include "platform.h"

// Bytes of each read and write buffer (io_sizes.h).
constexpr uint32_t io_buffer_bytes = io_sizes::buffer_bytes;

enum class read_mode { text, binary };

// What a file's first bytes say of how its text is encoded.
enum class byte_order_mark { none, utf8, utf16 };

class piece_reader {
public:
    piece_reader(platform::handle file, read_mode mode);

    // Reads the next piece of at most max characters into piece, followed by
    // a zero (piece must hold max + 1).  Returns its length, 0 at the end of
    // the file, or what platform::read returned when it failed (-1, or
    // platform::lost_writes).
    int32_t next(char* piece, uint32_t max);

    // Looks at the file's first bytes, once, before the first piece is read:
    // utf16 when they are FF FE or FE FF (nothing is taken), utf8 when they
    // are EF BB BF, which are then passed over, none otherwise, and none
    // when the first read fails (next() reports it).
    byte_order_mark take_byte_order_mark();

private:
    // Refills the buffer; false at the end of the file or on an error.
    bool refill();

    platform::handle file_;
    read_mode mode_;
    bool at_end_ = false;
    int32_t failure_ = 0;  // the failed read's result, 0 while none failed
    uint32_t used_ = 0;
    uint32_t filled_ = 0;
    // The buffer it reads into: its own, or the one the readers share
    // (io_sizes.h).
    uint8_t* buffer();
    uint8_t own_[io_sizes::readers_share_a_buffer ? 1 : io_buffer_bytes];
};

class buffered_writer {
public:
    buffered_writer() = default;
    void attach(platform::handle file);

    // Appends bytes; false once any write to the file has failed.
    bool put(const char* bytes, uint32_t count);
    bool flush();

private:
    platform::handle file_ = platform::no_handle;
    uint32_t used_ = 0;
    bool failed_ = false;
    char buffer_[io_buffer_bytes];
};
