// SPDX-License-Identifier: MIT
// The tree's journal on Windows, at the places the tree's opening found
// (tree_file.cpp): beside the file the tree really is, and
// SYSTEM\KORVALD.HCJ beside the station's link to it.
//
// Only a file on disk is a journal: a directory, a link that leads nowhere,
// a device or a file that cannot be read under the name makes it unusable.
// A new one is made with CREATE_NEW once a plain leftover is removed, so
// that nothing is ever created through a link.  Two different journals, one
// at each place, cannot both be the tree's: the journal is then unusable,
// and the run stops without touching either.  Windows writes a deletion's
// directory entry through by itself: there is no directory to flush.
#include "layer.h"

namespace {

using platform::journal_state;

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

journal_state state_at(int which) {
    const wchar_t* path = windows_layer::journal_place(which);
    if (path == nullptr) return journal_state::absent;
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        bool none = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return none ? journal_state::absent : journal_state::unusable;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return journal_state::unusable;
    HANDLE file = windows_layer::open_disk_file(path, GENERIC_READ, share_all, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return journal_state::unusable;
    CloseHandle(file);
    return journal_state::present;
}

bool identity(const wchar_t* path, BY_HANDLE_FILE_INFORMATION* facts) {
    HANDLE file = CreateFileW(path, FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool known = GetFileInformationByHandle(file, facts);
    CloseHandle(file);
    return known;
}

bool same_file(const wchar_t* a, const wchar_t* b) {
    BY_HANDLE_FILE_INFORMATION first, second;
    return identity(a, &first) && identity(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

// The journal's state over both places, and which of them to read.
journal_state found_journal(int* which) {
    journal_state real = state_at(0);
    journal_state link = state_at(1);
    *which = real == journal_state::present ? 0 : 1;
    if (real == journal_state::unusable || link == journal_state::unusable) {
        return journal_state::unusable;
    }
    if (real == journal_state::present) {
        bool two = link == journal_state::present &&
                   !same_file(windows_layer::journal_place(0), windows_layer::journal_place(1));
        return two ? journal_state::unusable : journal_state::present;
    }
    return link;
}

// Removes the file under the journal's name at one place: a plain file,
// read-only or not, or with or_links a link (never what it leads to).
// True when nothing is left there.
bool clear_place(int which, bool or_links) {
    const wchar_t* path = windows_layer::journal_place(which);
    if (path == nullptr) return true;
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return or_links && DeleteFileW(path);
    return windows_layer::remove_file(path);
}

}  // namespace

platform::journal_state platform::find_journal() {
    windows_layer::end_if_stopped();
    int which;
    return found_journal(&which);
}

platform::handle platform::open_journal() {
    windows_layer::end_if_stopped();
    int which;
    if (found_journal(&which) != journal_state::present) return no_handle;
    HANDLE file = windows_layer::open_disk_file(windows_layer::journal_place(which), GENERIC_READ,
                                                FILE_SHARE_READ, OPEN_EXISTING);
    return file == INVALID_HANDLE_VALUE ? no_handle
                                        : windows_layer::track(file, open_files::file_role::plain);
}

platform::handle platform::create_journal() {
    windows_layer::end_if_stopped();
    const wchar_t* path = windows_layer::journal_place(0);
    if (path == nullptr) return no_handle;
    clear_place(0, false);
    clear_place(1, false);
    HANDLE file = windows_layer::open_disk_file(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                                CREATE_NEW);
    return file == INVALID_HANDLE_VALUE ? no_handle
                                        : windows_layer::track(file, open_files::file_role::plain);
}

bool platform::delete_journal() {
    windows_layer::end_if_stopped();
    bool real = clear_place(0, true);
    bool beside = clear_place(1, true);
    return real && beside;
}

bool platform::flush_tree_directory() { return true; }

bool platform::redo_pending() {
    windows_layer::end_if_stopped();
    const wchar_t* path = windows_layer::redo_place();
    if (path == nullptr) return false;
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
