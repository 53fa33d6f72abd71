// SPDX-License-Identifier: MIT
// The tree's journal on DOS: SYSTEM\KORVALD.HCJ, beside the tree (DOS has
// no links).  A directory under the name, or a file that cannot be opened
// for reading, makes it unusable.  A read-only journal is read as it is,
// and loses its read-only attribute only to be deleted.  The handle of a
// new journal is tagged, so that its sync and platform::reaches check on
// disk that its bytes are there, as the tree's are (files.cpp).  A
// rebuild's redo would be SYSTEM\KORVALD.HCR.
#include "dos_files.h"
#include "layer.h"
#include "station_names.h"

using namespace dos_layer;
using open_files::file_role;

const char dos_layer::journal_path[] = STATION_SYSTEM "\\" STATION_TREE_LOG;

namespace {

// Deletes a file, read-only or not; true when it is gone (a look-up that
// fails does not tell).
bool remove_file(const char* path) {
    dos::lookup found = dos::look_up(path);
    if (found != dos::lookup::found) return found == dos::lookup::none;
    dos::make_writable(path);
    return dos::delete_file(path);
}

}  // namespace

platform::journal_state platform::find_journal() {
    // A look-up that fails is no proof that there is none.
    dos::lookup found = dos::look_up(journal_path);
    if (found == dos::lookup::none) return journal_state::absent;
    if (found == dos::lookup::unknown) return journal_state::unusable;
    // 3Dh refuses a directory as it refuses a file it cannot open.
    uint16_t error;
    int opened = dos::open_file(journal_path, dos::access_read, &error);
    if (opened < 0) return journal_state::unusable;
    handle tracked = open_files::track(opened, file_role::plain);
    if (tracked == no_handle) return journal_state::unusable;
    open_files::close(tracked);
    return journal_state::present;
}

platform::handle platform::open_journal() {
    uint16_t error;
    int opened = dos::open_file(journal_path, dos::access_read, &error);
    return opened < 0 ? no_handle : open_files::track(opened, file_role::plain);
}

platform::handle platform::create_journal() {
    remove_file(journal_path);
    uint16_t error;
    int made = dos::create_new_file(journal_path, &error);
    return made < 0 ? no_handle : open_files::track(made, file_role::plain, journal_tag);
}

bool platform::delete_journal() { return remove_file(journal_path); }

bool platform::redo_pending() {
    static const char redo_path[] = STATION_SYSTEM "\\" STATION_TREE_REDO;
    dos::lookup found = dos::look_up(redo_path);
    return found == dos::lookup::found || found == dos::lookup::unknown;
}

bool platform::flush_tree_directory() {
    dos::flush_buffers();
    return true;
}

// Links are signed 32-bit offsets; DOS's files reach 2^31 - 1 bytes (FAT's
// own limit is 4 GiB - 1).
uint32_t platform::tree_length_limit(handle) { return 0x7FFFFFFF; }
