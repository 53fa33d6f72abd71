// The station's list and tree file on Windows, SYSTEM\KORVALD.HBB and
// SYSTEM\KORVALD.HCB under the current directory (Windows ignores letter
// case).  A new version of the list is written beside it under KORVALD.HBN,
// flushed, and moved over the list in one step, keeping the list's
// attributes, so that the list on disk is always complete.  Only files on
// disk are taken for the list and the tree.
#include "layer.h"
#include "standard_handles.h"
#include "station_lock.h"
#include "tree_lock_range.h"

namespace {

const wchar_t system_dir[] = L"SYSTEM";
const wchar_t list_path[] = L"SYSTEM\\KORVALD.HBB";
const wchar_t old_list_path[] = L"SYSTEM\\KORVALD.HBO";
const wchar_t new_list_path[] = L"SYSTEM\\KORVALD.HBN";
const wchar_t tree_path[] = L"SYSTEM\\KORVALD.HCB";

// The station's lock (station_lock.h), held until the process ends.
HANDLE station_hold = nullptr;

bool is_file(const wchar_t* path) {
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A file on disk opened, or INVALID_HANDLE_VALUE for anything else.
HANDLE open_disk_file(const wchar_t* path, DWORD access, DWORD share, DWORD how,
                      DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    HANDLE file = CreateFileW(path, access, share, nullptr, how, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    if (!is_disk_file(file)) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

void delete_path(const wchar_t* path) {
    if (!is_file(path)) return;
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path);
}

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

bool platform::lock_station() {
    windows_layer::end_if_stopped();
    return take_station_lock(system_dir, &station_hold) != station_lock_result::in_use;
}

// The list is replaced in one move: the end of a run has nothing to settle.
void file_layer::settle_list() {}

// This layer never leaves KORVALD.HBO; a station copied from DOS in the
// middle of a replacement may hold one.  The DOS rules apply: .HBO without
// .HBB means the new list was complete and is put in place, or else the old
// one is put back; once the list is in place, a set-aside old list and a
// new list that never got in are left-overs.
void platform::recover_list() {
    windows_layer::end_if_stopped();
    if (!is_file(list_path) && is_file(old_list_path)) {
        if (!is_file(new_list_path) || !move_over(new_list_path, list_path)) {
            move_over(old_list_path, list_path);
        }
    }
    if (is_file(list_path)) {
        delete_path(old_list_path);
        delete_path(new_list_path);
    }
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
    delete_path(new_list_path);
    HANDLE file = open_disk_file(new_list_path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW,
                                 list_attributes());
    if (file == INVALID_HANDLE_VALUE) return no_handle;
    return windows_layer::track(file, open_files::file_role::new_list);
}

// An unfinished new list, once its handle is closed.
void file_layer::remove_new_list(const open_files::open_file&) { delete_path(new_list_path); }

bool platform::replace_list(handle new_list) {
    windows_layer::end_if_stopped();
    HANDLE file = windows_layer::native(new_list);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool written = FlushFileBuffers(file);
    open_files::forget(new_list);
    if (!CloseHandle(file)) written = false;
    if (!written || !move_over(new_list_path, list_path)) {
        delete_path(new_list_path);
        return false;
    }
    return true;
}

bool platform::delete_list() {
    windows_layer::end_if_stopped();
    return DeleteFileW(list_path);
}

platform::handle platform::open_tree() {
    windows_layer::end_if_stopped();
    DWORD attributes = GetFileAttributesW(system_dir);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return no_handle;
    HANDLE file =
        open_disk_file(tree_path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) return no_handle;
    // hcbtool's lock on the tree file; held by a rebuild or a read, the run
    // stops before it writes.
    if (!lock_tree_range(file, true) && GetLastError() == ERROR_LOCK_VIOLATION) {
        CloseHandle(file);
        return tree_in_use;
    }
    return windows_layer::track(file, open_files::file_role::tree);
}
