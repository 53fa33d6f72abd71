// SPDX-License-Identifier: MIT
// What lies beside a tree on Windows (tree_beside.h), at the places
// veltrim's layer looks (../common/journal_places.h): in the directory that
// really holds the tree file (the final path of a handle on it, every link
// resolved), and for the journal also beside a link named KORVALD.HCB that
// leads to it.  Windows names files without regard to case.
#include "tree_beside.h"

#include <windows.h>

#include "journal_places.h"
#include "wide_path.h"

namespace {

const DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The places of the journal and the redo of the tree at tree_path; false
// when the tree cannot be opened to tell them.
bool places_of(const char* tree_path, journal_places* places) {
    std::wstring named = wide_path(tree_path);
    size_t cut = named.find_last_of(L"\\/");
    std::wstring directory = cut == std::wstring::npos ? L"." : named.substr(0, cut);
    std::wstring name = cut == std::wstring::npos ? named : named.substr(cut + 1);
    if (cut == 0) directory = L"\\";
    HANDLE tree = CreateFileW(named.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (tree == INVALID_HANDLE_VALUE) return false;
    bool found = find_journal_places(tree, directory.c_str(), name.c_str(), places);
    CloseHandle(tree);
    return found;
}

// What lies at one place, its name as the directory spells it.
beside_file look_at(const wchar_t* path) {
    beside_file found;
    WIN32_FIND_DATAW entry;
    if (path[0] == 0) return found;
    HANDLE search = FindFirstFileW(path, &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    FindClose(search);
    std::wstring whole(path);
    std::wstring spelled = whole.substr(0, whole.find_last_of(L'\\') + 1) + entry.cFileName;
    found.name = utf8_text(entry.cFileName);
    found.path = utf8_text(spelled.c_str());
    HANDLE file = CreateFileW(spelled.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool regular = false;
    if (file != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION facts;
        regular = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &facts) &&
                  (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        CloseHandle(file);
    }
    found.state = regular ? beside_state::regular : beside_state::not_regular;
    return found;
}

// KORVALD.HBB in the directory of path (a file's path, or a directory's
// with its separator at the end).
bool list_in_directory_of(const std::wstring& path) {
    size_t cut = path.find_last_of(L"\\/");
    std::wstring directory = cut == std::wstring::npos ? L"" : path.substr(0, cut + 1);
    return look_at((directory + L"" STATION_LIST).c_str()).state == beside_state::regular;
}

}  // namespace

beside_file journal_beside(const char* tree_path) {
    journal_places places;
    if (!places_of(tree_path, &places)) return beside_file();
    beside_file found = look_at(places.real);
    if (found.state == beside_state::regular) return found;
    beside_file by_link = look_at(places.beside_link);
    return by_link.state != beside_state::absent ? by_link : found;
}

beside_file redo_beside(const char* tree_path) {
    journal_places places;
    if (!places_of(tree_path, &places) || places.redo[0] == 0) return beside_file();
    beside_file found = look_at(places.redo);
    if (found.state == beside_state::absent) {
        std::wstring whole(places.redo);
        found.name = utf8_text(whole.substr(whole.find_last_of(L'\\') + 1).c_str());
        found.path = utf8_text(places.redo);
    }
    return found;
}

bool list_beside(const char* tree_path) {
    journal_places places;
    if (!places_of(tree_path, &places)) return false;
    return list_in_directory_of(wide_path(tree_path)) || list_in_directory_of(places.real);
}
