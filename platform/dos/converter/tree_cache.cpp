// The tree file held in far memory, so that a descent costs DOS nothing.
//
// At open the file is read into far memory when it fits.  While it is
// held, reads, moves and the length are served from memory, and writes change memory only: old
// records that changed (links, updates) are marked as one dirty span, and records appended since
// the last flush form one new span at the end.  A flush writes them out in the order that keeps the
// file sound at every step:
//
//   1. the new span, every link in it set to -1 (nothing on disk links to
//      these records yet, and none of them links to a record not yet there);
//   2. the check that the file on disk now reaches the end of them (DOSBox
//      may drop a full disk's error), once for the whole span;
//   3. the dirty span and the new span again, with their links.
//
// A stop anywhere leaves records without links, never a link to bytes that
// are not there.  A file too long for far memory (a small block leaves
// little or none), or one that outgrows it, is served as before: a move and
// a read or write per record, each write at once.
#include "dos_files.h"
#include "far_memory.h"
#include "hcb_record.h"
#include "layer.h"

using open_files::open_file;

namespace {

constexpr uint32_t nothing = 0xFFFFFFFF;

// Bytes moved through the program's segment per DOS call: whole records,
// so that the links of the new span are found in each piece.
constexpr uint32_t piece_records = 48;
uint8_t piece[piece_records * hcb_record_size];

struct held_tree {
    platform::handle handle;
    bool whole;                     // far memory holds [0, length): no DOS call serves it
    bool failed;                    // a flush failed: nothing more is written
    bool flushing;                  // a break's end of the run must not flush into a flush
    uint32_t capacity;              // bytes of far memory
    uint32_t length;                // the file's length as the converter sees it
    uint32_t on_disk;               // the length the file is known to have on disk
    uint32_t new_from;              // the first record written since the flush at or past on_disk
    uint32_t dirty_from, dirty_to;  // changed bytes below new_from
};

held_tree tree;

uint16_t next_part(uint32_t left) { return uint16_t(left < sizeof piece ? left : sizeof piece); }

bool move_to(const open_file& file, uint32_t offset) {
    uint32_t position;
    return dos::seek_file(dos_layer::dos_handle(file), 0, offset, &position);
}

// Reads the file's head into far memory; false when a read failed.
bool read_whole(const open_file& file, uint32_t bytes) {
    if (bytes != 0 && !move_to(file, 0)) return false;
    for (uint32_t held = 0; held < bytes;) {
        uint16_t part = next_part(bytes - held);
        if (dos::read_file(dos_layer::dos_handle(file), piece, part) != part) return false;
        dos::far_write(held, piece, part);
        held += part;
    }
    return true;
}

void set_no_links(uint8_t* raw) {
    for (uint32_t i = 0; i < 4; ++i) {
        raw[hcb_left_at + i] = 0xFF;
        raw[hcb_right_at + i] = 0xFF;
    }
}

// Writes [from, to) from far memory at its place in the file; with
// without_links, each whole record (counted from from) with -1 links.
bool write_span(const open_file& file, uint32_t from, uint32_t to, bool without_links) {
    if (!move_to(file, from)) return false;
    for (uint32_t at = from; at < to;) {
        uint16_t part = next_part(to - at);
        dos::far_read(at, piece, part);
        if (without_links) {
            for (uint32_t r = 0; r + hcb_record_size <= part; r += hcb_record_size) {
                set_no_links(piece + r);
            }
        }
        if (dos::write_file(dos_layer::dos_handle(file), piece, part) != part) return false;
        at += part;
    }
    return true;
}

bool write_out(open_file& file) {
    if (tree.new_from != nothing) {
        if (!write_span(file, tree.new_from, tree.length, true)) return false;
        file.written_to = tree.length;
        uint32_t position;
        if (!dos::seek_file(dos_layer::dos_handle(file), 1, 0, &position) ||
            !dos_layer::holds_at_least(dos_layer::tree_path, tree.length)) {
            return false;
        }
        tree.on_disk = tree.length;
        if (tree.dirty_from == nothing) tree.dirty_from = tree.new_from;
        tree.dirty_to = tree.length;
        tree.new_from = nothing;
    }
    if (tree.dirty_from != nothing && !write_span(file, tree.dirty_from, tree.dirty_to, false)) {
        return false;
    }
    tree.dirty_from = tree.dirty_to = nothing;
    return true;
}

void mark_dirty(uint32_t from, uint32_t to) {
    if (tree.dirty_from == nothing || from < tree.dirty_from) tree.dirty_from = from;
    if (tree.dirty_to == nothing || to > tree.dirty_to) tree.dirty_to = to;
}

// A write while the whole file is held: memory only.
void write_held(uint32_t at, const uint8_t* bytes, uint32_t count) {
    uint32_t end = at + count;
    for (uint32_t done = 0; done < count;) {
        uint16_t part = next_part(count - done);
        dos::far_write(at + done, bytes + done, part);
        done += part;
    }
    if (end > tree.length) {
        if (tree.new_from == nothing) tree.new_from = at;
        tree.length = end;
    }
    uint32_t old_end = tree.new_from == nothing ? tree.on_disk : tree.new_from;
    if (at < old_end) mark_dirty(at, end < old_end ? end : old_end);
}

// Whether a write can stay in memory: it starts inside the file (or at its
// end), it fits, and an append does not start before the new span.
bool can_hold(uint32_t at, uint32_t count) {
    uint32_t end = at + count;
    if (end < at || end > tree.capacity || at > tree.length) return false;
    return end <= tree.length || tree.new_from == nothing || at >= tree.new_from;
}

}  // namespace

void dos_layer::hold_tree(platform::handle handle) {
    tree = held_tree{};
    tree.handle = handle;
    open_file& file = *open_files::find(handle);
    tree.new_from = tree.dirty_from = tree.dirty_to = nothing;
    tree.capacity = dos::far_capacity();
    uint32_t length;
    if (!dos::seek_file(dos_handle(file), 2, 0, &length)) {
        tree.failed = true;  // every call then goes to DOS, which reports it
        return;
    }
    tree.length = tree.on_disk = length;
    // A failed read here fails the first read of the descent, as on disk.
    if (length > tree.capacity) return;
    if (!read_whole(file, length)) tree.failed = true;
    tree.whole = true;
}

int32_t dos_layer::read_tree(open_file& file, void* buffer, uint32_t count) {
    uint32_t at = uint32_t(file.position);
    if (tree.failed || !tree.whole) {
        if (!move_to(file, at)) return -1;
        return read_file_directly(file, buffer, count);
    }
    if (at + count > tree.length) count = at < tree.length ? tree.length - at : 0;
    for (uint32_t done = 0; done < count;) {
        uint16_t part = next_part(count - done);
        dos::far_read(at + done, static_cast<uint8_t*>(buffer) + done, part);
        done += part;
    }
    file.position = at + count;
    return int32_t(count);
}

bool dos_layer::write_tree(open_file& file, const void* bytes, uint32_t count) {
    if (tree.failed) return false;
    uint32_t at = uint32_t(file.position);
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    if (tree.whole && !can_hold(at, count)) {
        // From here on every write goes to DOS at once, after what was gathered.
        if (!flush_tree()) return false;
        tree.whole = false;
    }
    if (tree.whole) {
        write_held(at, from, count);
        file.position = at + count;
        return true;
    }
    if (!move_to(file, at) || !write_file_directly(file, bytes, count)) return false;
    if (file.position > tree.length) tree.length = tree.on_disk = uint32_t(file.position);
    return true;
}

bool dos_layer::tree_length(uint32_t* bytes) {
    *bytes = tree.length;
    return !tree.failed;
}

bool dos_layer::flush_tree() {
    open_file* file = open_files::find(tree.handle);
    if (file == nullptr || file->role != open_files::file_role::tree || !tree.whole || tree.failed)
        return !tree.failed;
    if (tree.flushing) return false;
    tree.flushing = true;
    bool written = write_out(*file);
    tree.flushing = false;
    if (!written) tree.failed = true;  // the rest must not link to what is not there
    return written;
}

void dos_layer::let_go_tree() {
    flush_tree();
    tree.handle = platform::no_handle;
}
