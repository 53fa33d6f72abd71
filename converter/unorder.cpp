// SPDX-License-Identifier: MIT
// The unordering passes.  Each pass reads the list piece by piece, deals the
// kept texts round-robin into twelve buckets, then writes the buckets back,
// bucket 0 first, into a new list that replaces the old one only once it is
// complete on disk.
#include "unorder.h"

#include "console.h"
#include "failure.h"
#include "kept_text.h"
#include "messages.h"
#include "platform.h"
#include "text_io.h"

namespace {

constexpr uint32_t bucket_count = 12;
constexpr uint32_t piece_max = 98;
constexpr uint32_t pass_count = 3;

platform::handle buckets[bucket_count];
buffered_writer bucket_writers[bucket_count];
buffered_writer list_writer;
char piece[piece_max + 2];

void create_buckets() {
    for (uint32_t i = 0; i < bucket_count; ++i) {
        buckets[i] = platform::create_temp();
        if (buckets[i] == platform::no_handle) fail(message::temp_unopenable);
        bucket_writers[i].attach(buckets[i]);
    }
}

// Splitting phase: every kept text goes, with CR LF, to the next bucket.
// The first pass reads the list as the operator's tools saved it, before
// anything is written: a list in UTF-16 is refused, and a UTF-8
// byte-order mark at its start is dropped.  Later passes read what the
// first one wrote, where such bytes are text like any other.
void split_list(platform::handle list, bool first_pass) {
    piece_reader reader(list, read_mode::text);
    if (first_pass && reader.take_byte_order_mark() == byte_order_mark::utf16) {
        fail(message::list_is_utf16);
    }
    create_buckets();
    print_line(message::splitting);
    uint32_t bucket = 0;
    uint32_t progress = 1;
    for (;;) {
        int32_t length = reader.next(piece, piece_max);
        if (length < 0) fail(message::list_read_failed);
        if (length == 0) break;
        print_progress(message::pass_progress, progress++, "\r");
        const char* text;
        uint32_t kept = kept_text(piece, &text);
        if (kept == 0) continue;
        buffered_writer& writer = bucket_writers[bucket];
        if (!writer.put(text, kept) || !writer.put("\r\n", 2)) {
            fail(message::temp_write_failed);
        }
        bucket = (bucket + 1) % bucket_count;
    }
    for (uint32_t i = 0; i < bucket_count; ++i) {
        if (!bucket_writers[i].flush()) fail(message::temp_write_failed);
    }
}

// Copies one bucket's kept texts to the new list; the count runs on across
// the buckets.
void copy_bucket(platform::handle bucket, uint32_t* progress) {
    if (!platform::seek(bucket, 0)) fail(message::temp_read_failed);
    piece_reader reader(bucket, read_mode::binary);
    for (;;) {
        int32_t length = reader.next(piece, piece_max);
        // Bytes the disk dropped on their way into the bucket: a full disk.
        if (length == platform::lost_writes) fail(message::temp_write_failed);
        if (length < 0) fail(message::temp_read_failed);
        if (length == 0) break;
        print_progress(message::pass_progress, (*progress)++, "\r");
        const char* text;
        uint32_t kept = kept_text(piece, &text);
        if (kept == 0) continue;
        if (!list_writer.put(text, kept) || !list_writer.put("\r\n", 2)) {
            fail(message::list_write_failed);
        }
    }
}

// The new list from the buckets, in place of the list; returns the lines
// read from the buckets, the lines kept among them.
uint32_t reassemble_list() {
    if (!platform::list_is_writable()) fail(message::list_unopenable);
    platform::handle new_list = platform::create_new_list();
    if (new_list == platform::no_handle) fail(message::list_unopenable);
    list_writer.attach(new_list);
    uint32_t progress = 1;
    for (uint32_t i = 0; i < bucket_count; ++i) {
        copy_bucket(buckets[i], &progress);
        platform::close(buckets[i]);
        buckets[i] = platform::no_handle;
    }
    if (!list_writer.flush()) fail(message::list_write_failed);
    if (!platform::replace_list(new_list)) fail(message::list_write_failed);
    return progress - 1;
}

uint32_t run_pass(uint32_t pass) {
    print(message::pass_number);
    print_number(pass);
    print("\n");
    platform::handle list = platform::open_list();
    if (list == platform::no_handle) fail(message::list_unreadable);
    split_list(list, pass == 1);
    print_line(message::reassembling);
    platform::close(list);
    return reassemble_list();
}

}  // namespace

uint32_t unorder_list() {
    print_line(message::unordering);
    uint32_t lines = 0;
    for (uint32_t pass = 1; pass <= pass_count; ++pass) lines = run_pass(pass);
    return lines;
}
