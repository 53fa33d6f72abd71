// SPDX-License-Identifier: MIT
// The station's list and tree file on Windows, SYSTEM\KORVALD.HBB and
// SYSTEM\KORVALD.HCB under the current directory (Windows ignores letter
// case).  A new version of the list is written beside it under KORVALD.HBN,
// flushed, and moved over the list in one step, keeping the list's
// attributes, so that the list on disk is always complete.  Only files on
// disk are taken for the list.  The tree is opened in tree_file.cpp.
#include "layer.h"
#include "standard_handles.h"
#include "station_lock.h"
#include "station_names.h"

namespace {

const wchar_t system_dir[] = L"" STATION_SYSTEM;
const wchar_t list_path[] = L"" STATION_SYSTEM "\\" STATION_LIST;
const wchar_t new_list_path[] = L"" STATION_SYSTEM "\\" STATION_NEW_LIST;

// A name in SYSTEM as a path (the names are ASCII); false when it does not
// fit.
constexpr int station_path_size = 64;
bool station_path(const char* name, wchar_t* path) {
    int used = 0;
    for (; system_dir[used] != 0; ++used) path[used] = system_dir[used];
    path[used++] = L'\\';
    for (int i = 0; name[i] != 0; ++i) {
        if (used == station_path_size - 1) return false;
        path[used++] = name[i];
    }
    path[used] = 0;
    return true;
}

// The station's lock (station_lock.h), held until the process ends.
HANDLE station_hold = nullptr;

using windows_layer::is_file;
using windows_layer::open_disk_file;
using windows_layer::remove_file;

bool move_over(const wchar_t* from, const wchar_t* to) {
    return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// The list's attributes for its next version, less read-only.
DWORD list_attributes() {
    DWORD attributes = GetFileAttributesW(list_path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return FILE_ATTRIBUTE_NORMAL;
    attributes &= FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace

bool windows_layer::is_file(const wchar_t* path) {
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

HANDLE windows_layer::open_disk_file(const wchar_t* path, DWORD access, DWORD share, DWORD how,
                                     DWORD attributes) {
    HANDLE file = CreateFileW(path, access, share, nullptr, how, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    if (!is_disk_file(file)) {
        CloseHandle(file);
        SetLastError(ERROR_BAD_FILE_TYPE);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

bool windows_layer::remove_file(const wchar_t* path) {
    if (!is_file(path)) return false;
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(path);
}

bool platform::lock_station() {
    windows_layer::end_if_stopped();
    return take_station_lock(system_dir, &station_hold) != station_lock_result::in_use;
}

// The list is replaced in one move: the end of a run has nothing to settle.
void file_layer::settle_list() {}

// This layer never leaves KORVALD.HBO; a station copied from DOS in the
// middle of a replacement may hold one, and the core's recovery
// (list_recovery.h) works through these calls.  Windows names files without
// regard to case; a move is written through at once, so nothing is left to
// flush.
bool platform::find_station_file(const char* name) {
    windows_layer::end_if_stopped();
    wchar_t path[station_path_size];
    return station_path(name, path) && is_file(path);
}

bool platform::rename_file(const char* from, const char* to) {
    wchar_t from_path[station_path_size];
    wchar_t to_path[station_path_size];
    return station_path(from, from_path) && station_path(to, to_path) && is_file(from_path) &&
           MoveFileExW(from_path, to_path, MOVEFILE_WRITE_THROUGH);
}

bool platform::delete_file(const char* name) {
    wchar_t path[station_path_size];
    return station_path(name, path) && remove_file(path);
}

bool platform::flush_directory() { return true; }

// The log of the tree's writes (KORVALD.HCJ): a file on disk, read and
// written by this run alone.
platform::handle platform::open_station_file(const char* name) {
    wchar_t path[station_path_size];
    if (!station_path(name, path)) return no_handle;
    HANDLE file =
        open_disk_file(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    return file == INVALID_HANDLE_VALUE ? no_handle
                                        : windows_layer::track(file, open_files::file_role::plain);
}

platform::handle platform::create_station_file(const char* name) {
    wchar_t path[station_path_size];
    if (!station_path(name, path)) return no_handle;
    remove_file(path);
    HANDLE file = open_disk_file(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
    return file == INVALID_HANDLE_VALUE ? no_handle
                                        : windows_layer::track(file, open_files::file_role::plain);
}

platform::handle platform::open_list() {
    windows_layer::end_if_stopped();
    HANDLE file = open_disk_file(list_path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return no_handle;
    return windows_layer::track(file, open_files::file_role::plain);
}

bool platform::list_is_writable() {
    windows_layer::end_if_stopped();
    DWORD attributes = GetFileAttributesW(list_path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return false;
    HANDLE file = open_disk_file(list_path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

platform::handle platform::create_new_list() {
    windows_layer::end_if_stopped();
    if (!is_file(list_path)) return no_handle;
    remove_file(new_list_path);
    HANDLE file = open_disk_file(new_list_path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW,
                                 list_attributes());
    if (file == INVALID_HANDLE_VALUE) return no_handle;
    return windows_layer::track(file, open_files::file_role::new_list);
}

// An unfinished new list, once its handle is closed.
void file_layer::remove_new_list(const open_files::open_file&) { remove_file(new_list_path); }

bool platform::replace_list(handle new_list) {
    windows_layer::end_if_stopped();
    HANDLE file = windows_layer::native(new_list);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool written = FlushFileBuffers(file);
    open_files::forget(new_list);
    if (!CloseHandle(file)) written = false;
    if (!written || !move_over(new_list_path, list_path)) {
        remove_file(new_list_path);
        return false;
    }
    return true;
}

bool platform::delete_list() {
    windows_layer::end_if_stopped();
    return DeleteFileW(list_path);
}
