// SPDX-License-Identifier: MIT
// The station's tree file on Windows, SYSTEM\KORVALD.HCB: opened (created
// only by open_tree), locked, and placed, so that its journal is looked for
// where the tree really is (journal_file.cpp).
//
// The lock is hcbtool's too (tree_lock_range.h): a byte range of the tree
// file far past its records, exclusive for a run, shared by hcbtool's
// readers.  A run waits up to five seconds for a holder to let go, a
// console event ending it meanwhile, then reports the tree in use.
//
// Where the journal lies is found as hcbtool finds it (journal_places.h):
// beside the file the tree really is, by the final path of the open
// handle, and in SYSTEM too where that is another place.
#include "journal_places.h"
#include "layer.h"
#include "station_names.h"
#include "tree_lock_range.h"

namespace {

const wchar_t system_dir[] = L"" STATION_SYSTEM;
const wchar_t tree_name[] = L"" STATION_TREE;
const wchar_t tree_path[] = L"" STATION_SYSTEM "\\" STATION_TREE;
const wchar_t journal_in_system[] = L"" STATION_SYSTEM "\\" STATION_TREE_LOG;
const wchar_t redo_in_system[] = L"" STATION_SYSTEM "\\" STATION_TREE_REDO;

// The journal's places, as the last opening of the tree found them.
journal_places places;

platform::handle open_station_tree(bool may_create) {
    windows_layer::end_if_stopped();
    places.real[0] = places.beside_link[0] = places.redo[0] = 0;
    DWORD attributes = GetFileAttributesW(system_dir);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return may_create ? platform::no_handle : platform::tree_absent;
    }
    DWORD how = may_create ? OPEN_ALWAYS : OPEN_EXISTING;
    HANDLE file = windows_layer::open_disk_file(tree_path, GENERIC_READ | GENERIC_WRITE,
                                                FILE_SHARE_READ, how);
    if (file == INVALID_HANDLE_VALUE) {
        if (may_create || GetLastError() != ERROR_FILE_NOT_FOUND) return platform::no_handle;
        join_path(places.real, journal_in_system, -1, L"");
        join_path(places.redo, redo_in_system, -1, L"");
        return platform::tree_absent;
    }
    // Held by a rebuild or a reader past the wait, the run stops before it
    // writes; a file system without locks is written unlocked.
    if (!lock_tree_range_waiting(file, true, tree_lock_wait_ms, windows_layer::end_if_asked) &&
        GetLastError() == ERROR_LOCK_VIOLATION) {
        CloseHandle(file);
        return platform::tree_in_use;
    }
    find_journal_places(file, system_dir, tree_name, &places);
    return windows_layer::track(file, open_files::file_role::tree);
}

}  // namespace

platform::handle platform::open_tree() { return open_station_tree(true); }

platform::handle platform::open_existing_tree() { return open_station_tree(false); }

const wchar_t* windows_layer::journal_place(int which) {
    const wchar_t* place = which == 0 ? places.real : places.beside_link;
    return place[0] != 0 ? place : nullptr;
}

const wchar_t* windows_layer::redo_place() { return places.redo[0] != 0 ? places.redo : nullptr; }

// Links are signed 32-bit offsets, and every file system Windows runs on
// holds files of 2^31 - 1 bytes (the FAT file systems' limit is 4 GiB - 1).
uint32_t platform::tree_length_limit(handle) { return 0x7FFFFFFF; }
