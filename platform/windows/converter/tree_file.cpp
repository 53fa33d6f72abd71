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
// Where the tree really is comes from the final path of the open handle,
// every link resolved.  When the file system cannot give it, the journal
// stays in SYSTEM.
#include "journal_name.h"
#include "layer.h"
#include "station_names.h"
#include "tree_lock_range.h"

namespace {

const wchar_t system_dir[] = L"" STATION_SYSTEM;
const wchar_t tree_path[] = L"" STATION_SYSTEM "\\" STATION_TREE;
const wchar_t journal_in_system[] = L"" STATION_SYSTEM "\\" STATION_TREE_LOG;

constexpr DWORD path_most = 4096;

// The journal's places: [0] where the tree really is, [1] beside the
// station's link to it; an empty path for none.
wchar_t places[2][path_most];

// Writes head's first `kept` characters (all, for -1) and then tail into
// path; false when they do not fit.
bool join(wchar_t* path, const wchar_t* head, int kept, const wchar_t* tail) {
    DWORD used = 0;
    for (; head[used] != 0 && (kept < 0 || used < DWORD(kept)); ++used) {
        if (used + 1 >= path_most) return false;
        path[used] = head[used];
    }
    for (; *tail != 0; ++tail) {
        if (used + 1 >= path_most) return false;
        path[used++] = *tail;
    }
    path[used] = 0;
    return true;
}

void set_place(int which, const wchar_t* path) { join(places[which], path, -1, L""); }

// The final path of an open file or directory, every link resolved; false
// when there is none that fits.
bool final_path(HANDLE file, wchar_t* path) {
    DWORD used = GetFinalPathNameByHandleW(file, path, path_most, FILE_NAME_NORMALIZED);
    return used != 0 && used < path_most;
}

bool final_path_of_directory(const wchar_t* directory, wchar_t* path) {
    HANDLE dir = CreateFileW(directory, FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) return false;
    bool known = final_path(dir, path);
    CloseHandle(dir);
    return known;
}

// The journal's path for the tree file whose final path is tree: its
// directory and the name journal_name.h gives.  False when it does not fit.
bool journal_beside(const wchar_t* tree, wchar_t* path) {
    int slash = -1;
    for (int i = 0; tree[i] != 0; ++i) {
        if (tree[i] == L'\\') slash = i;
    }
    char name[3 * MAX_PATH];
    char journal[3 * MAX_PATH + 8];
    wchar_t wide[3 * MAX_PATH + 8];
    return slash > 0 &&
           WideCharToMultiByte(CP_UTF8, 0, tree + slash + 1, -1, name, sizeof name, nullptr,
                               nullptr) != 0 &&
           journal_name::for_tree(name, journal, sizeof journal) &&
           MultiByteToWideChar(CP_UTF8, 0, journal, -1, wide, sizeof wide / sizeof wide[0]) != 0 &&
           join(path, tree, slash + 1, wide);
}

// Where the journal of the open tree lies: beside its final path, and in
// SYSTEM too where that is another place (the tree reached through a link).
void place_journal(HANDLE file) {
    wchar_t tree[path_most];
    wchar_t real[path_most];
    wchar_t system[path_most];
    wchar_t in_system[path_most];
    set_place(0, journal_in_system);
    set_place(1, L"");
    if (!final_path(file, tree) || !journal_beside(tree, real) ||
        !final_path_of_directory(system_dir, system) ||
        !join(in_system, system, -1, L"\\" STATION_TREE_LOG)) {
        return;
    }
    set_place(0, real);
    if (CompareStringOrdinal(real, -1, in_system, -1, TRUE) != CSTR_EQUAL) {
        set_place(1, journal_in_system);
    }
}

platform::handle open_station_tree(bool may_create) {
    windows_layer::end_if_stopped();
    set_place(0, L"");
    set_place(1, L"");
    DWORD attributes = GetFileAttributesW(system_dir);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return may_create ? platform::no_handle : platform::tree_absent;
    }
    DWORD how = may_create ? OPEN_ALWAYS : OPEN_EXISTING;
    HANDLE file = windows_layer::open_disk_file(tree_path, GENERIC_READ | GENERIC_WRITE,
                                                FILE_SHARE_READ, how);
    if (file == INVALID_HANDLE_VALUE) {
        if (may_create || GetLastError() != ERROR_FILE_NOT_FOUND) return platform::no_handle;
        set_place(0, journal_in_system);
        return platform::tree_absent;
    }
    // Held by a rebuild or a reader past the wait, the run stops before it
    // writes; a file system without locks is written unlocked.
    if (!lock_tree_range_waiting(file, true, tree_lock_wait_ms, windows_layer::end_if_asked) &&
        GetLastError() == ERROR_LOCK_VIOLATION) {
        CloseHandle(file);
        return platform::tree_in_use;
    }
    place_journal(file);
    return windows_layer::track(file, open_files::file_role::tree);
}

}  // namespace

platform::handle platform::open_tree() { return open_station_tree(true); }

platform::handle platform::open_existing_tree() { return open_station_tree(false); }

const wchar_t* windows_layer::journal_place(int which) {
    return places[which][0] != 0 ? places[which] : nullptr;
}

// Links are signed 32-bit offsets, and every file system Windows runs on
// holds files of 2^31 - 1 bytes (the FAT file systems' limit is 4 GiB - 1).
uint32_t platform::tree_length_limit(handle) { return 0x7FFFFFFF; }
