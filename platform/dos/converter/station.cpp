// SPDX-License-Identifier: MIT
// The station's list and tree file on DOS.
//
// DOS cannot rename a file over another, so a new list replaces the list in
// three renames and deletions, each flushed to disk before the next:
//   1. KORVALD.HBN, the new list, is written, committed and closed;
//   2. KORVALD.HBB is renamed aside to KORVALD.HBO;
//   3. KORVALD.HBN is renamed to KORVALD.HBB;
//   4. KORVALD.HBO is deleted.
// The files present tell how far a stopped replacement got, and the core's
// recovery (list_recovery.h) finishes it or puts the old list back through
// the calls on files by name here; the end of a run does the same, so that
// a break leaves the list in its place.
#include "dos_files.h"
#include "layer.h"
#include "list_recovery.h"
#include "station_names.h"

using namespace dos_layer;
using open_files::file_role;

const char dos_layer::list_path[] = STATION_SYSTEM "\\" STATION_LIST;
const char dos_layer::new_list_path[] = STATION_SYSTEM "\\" STATION_NEW_LIST;
const char dos_layer::old_list_path[] = STATION_SYSTEM "\\" STATION_OLD_LIST;
const char dos_layer::tree_path[] = STATION_SYSTEM "\\" STATION_TREE;
const char dos_layer::bucket_pattern[] = STATION_SYSTEM "\\VELT????.TMP";

namespace {

// Set once the run has begun to change the station's files: from then on
// the end of the run, a break included, settles the list as well.
bool list_in_play = false;

// A name in SYSTEM as a path, into a buffer of station_path_size; false
// when it does not fit.
constexpr int station_path_size = 20;
bool station_path(const char* name, char* path) {
    constexpr char directory[] = STATION_SYSTEM "\\";
    int used = 0;
    for (; directory[used] != 0; ++used) path[used] = directory[used];
    for (int i = 0; name[i] != 0; ++i) {
        if (used == station_path_size - 1) return false;
        path[used++] = name[i];
    }
    path[used] = 0;
    return true;
}

// The number of a name exactly as create_temp makes it (VELTnnnn.TMP, four
// decimal digits), or -1 for any other name the search pattern matches.
int bucket_number_of(const char* name) {
    const char* form = bucket_pattern + 7;  // VELT????.TMP
    int number = 0;
    for (int i = 0; i < 13; ++i) {
        char c = name[i];
        if (form[i] == 0) return c == 0 ? number : -1;
        if (form[i] != '?') {
            if (c != form[i]) return -1;
        } else if (c >= '0' && c <= '9') {
            number = number * 10 + (c - '0');
        } else {
            return -1;
        }
    }
    return -1;
}

// Buckets left behind by a run that a power cut or a reset ended.  A file
// that cannot be deleted (read-only) is passed over; the search starts
// again after deletions, so that none is missed where deleting disturbs it.
void remove_stale_buckets() {
    constexpr int most_rounds = 100;
    char name[13];
    char path[bucket_path_size];
    for (int round = 0; round < most_rounds; ++round) {
        bool removed = false;
        for (bool found = dos::find_first_file(bucket_pattern, name); found;
             found = dos::find_next_file(name)) {
            int number = bucket_number_of(name);
            if (number < 0) continue;
            bucket_path(uint16_t(number), path);
            if (dos::delete_file(path)) removed = true;
        }
        if (!removed) return;
    }
}

}  // namespace

// Once the run has begun to change the station's files, and once a run.
void file_layer::settle_list() {
    if (list_in_play) recover_list();
    list_in_play = false;
}

// DOS names files without regard to case, and 43h00h, 56h and 41h take
// ordinary files only: a directory of one of the names is left alone.
bool platform::find_station_file(const char* name) {
    char path[station_path_size];
    return station_path(name, path) && dos::is_file(path);
}

bool platform::rename_file(const char* from, const char* to) {
    char from_path[station_path_size];
    char to_path[station_path_size];
    return station_path(from, from_path) && station_path(to, to_path) &&
           dos::rename_file(from_path, to_path);
}

bool platform::delete_file(const char* name) {
    char path[station_path_size];
    return station_path(name, path) && dos::delete_file(path);
}

bool platform::flush_directory() {
    dos::flush_buffers();
    return true;
}

// The log of the tree's writes (KORVALD.HCJ).
platform::handle platform::open_station_file(const char* name) {
    char path[station_path_size];
    uint16_t error;
    if (!station_path(name, path)) return no_handle;
    int handle = dos::open_file(path, dos::access_read_write, &error);
    return handle < 0 ? no_handle : open_files::track(handle, file_role::plain);
}

platform::handle platform::create_station_file(const char* name) {
    char path[station_path_size];
    uint16_t error;
    if (!station_path(name, path)) return no_handle;
    if (dos::is_file(path)) dos::delete_file(path);
    int handle = dos::create_new_file(path, &error);
    return handle < 0 ? no_handle : open_files::track(handle, file_role::plain);
}

platform::handle platform::open_list() {
    uint16_t error;
    int handle = dos::open_file(list_path, dos::access_read, &error);
    return handle < 0 ? no_handle : open_files::track(handle, file_role::plain);
}

bool platform::list_is_writable() {
    uint16_t error;
    int opened = dos::open_file(list_path, dos::access_write, &error);
    if (opened < 0) return false;
    handle tracked = open_files::track(opened, file_role::plain);
    if (tracked == no_handle) return false;
    open_files::close(tracked);
    return true;
}

platform::handle platform::create_new_list() {
    uint16_t error;
    int handle = dos::create_new_file(new_list_path, &error);
    if (handle < 0 && error == dos::error_file_exists) {
        dos::delete_file(new_list_path);
        handle = dos::create_new_file(new_list_path, &error);
    }
    return handle < 0 ? no_handle : open_files::track(handle, file_role::new_list);
}

void file_layer::remove_new_list(const open_files::open_file&) { dos::delete_file(new_list_path); }

bool platform::replace_list(handle new_list) {
    open_files::open_file* entry = open_files::find(new_list);
    if (entry == nullptr) return false;
    uint32_t written = uint32_t(entry->written_to);
    int file = dos_handle(*entry);
    bool complete = dos::commit_file(file);
    if (!dos::close_file(file)) complete = false;
    // Closed, it is the end of the run's to settle (by the files present).
    open_files::forget(new_list);
    // Opened again, the new list must hold every byte written to it.
    if (!complete || !holds_at_least(new_list_path, written) ||
        !dos::rename_file(list_path, old_list_path)) {
        dos::delete_file(new_list_path);
        return false;
    }
    dos::flush_buffers();
    if (!dos::rename_file(new_list_path, list_path)) {
        dos::rename_file(old_list_path, list_path);
        dos::delete_file(new_list_path);
        dos::flush_buffers();
        return false;
    }
    dos::flush_buffers();
    // An old list left beside the list would, once the list is converted and
    // deleted, look like a replacement stopped after step 2, and the next run
    // would put it back: a failed deletion stops the run instead.
    return dos::delete_file(old_list_path);
}

bool platform::delete_list() { return dos::delete_file(list_path); }

// DOS runs one program at a time: nothing else can hold the tree, and
// nothing is waited for.
platform::handle platform::open_tree() {
    uint16_t error;
    int handle = dos::open_file(tree_path, dos::access_read_write, &error);
    if (handle < 0 && error == dos::error_file_not_found) {
        handle = dos::create_new_file(tree_path, &error);
    }
    if (handle < 0) return no_handle;
    return open_files::track(handle, file_role::tree);
}

platform::handle platform::open_existing_tree() {
    uint16_t error;
    int handle = dos::open_file(tree_path, dos::access_read_write, &error);
    if (handle < 0) {
        bool none = error == dos::error_file_not_found || error == dos::error_path_not_found;
        return none ? tree_absent : no_handle;
    }
    return open_files::track(handle, file_role::tree);
}

// DOS runs one program at a time: the station is always free.  Taking it,
// the run removes the buckets a stopped run left, and from then on the end
// of the run settles the list.
bool platform::lock_station() {
    list_in_play = true;
    remove_stale_buckets();
    return true;
}
