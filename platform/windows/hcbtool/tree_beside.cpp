// SPDX-License-Identifier: MIT
// What lies beside a tree on Windows (tree_beside.h): looked for in the
// directory that really holds the tree file (the final path of a handle on
// it, every link resolved), and for the journal also beside a symlink named
// KORVALD.HCB that leads to it.  Windows names files without regard to case.
#include "tree_beside.h"

#include <windows.h>

#include "../../../converter/station_names.h"  // the station's names, shared with veltrim
#include "beside_names.h"
#include "wide_path.h"

namespace {

const DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct split_path {
    std::wstring directory;  // with its separator at the end
    std::wstring name;
};

split_path split(const std::wstring& path) {
    size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return {L"", path};
    return {path.substr(0, cut + 1), path.substr(cut + 1)};
}

// The file's path with every link resolved, or "" when it cannot be told.
std::wstring final_path(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return L"";
    wchar_t whole[32768];
    DWORD length = GetFinalPathNameByHandleW(file, whole, 32768, FILE_NAME_NORMALIZED);
    CloseHandle(file);
    if (length == 0 || length >= 32768) return L"";
    return std::wstring(whole, length);
}

std::wstring full_path(const std::wstring& path) {
    wchar_t whole[32768];
    DWORD length = GetFullPathNameW(path.c_str(), 32768, whole, nullptr);
    if (length == 0 || length >= 32768) return L"";
    return std::wstring(whole, length);
}

bool same_text(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

beside_file find_in(const std::wstring& directory, const std::string& name) {
    beside_file found;
    std::wstring wanted = directory + wide_path(name.c_str());
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(wanted.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    FindClose(search);
    found.name = utf8_text(entry.cFileName);
    found.path = utf8_text((directory + entry.cFileName).c_str());
    HANDLE file = CreateFileW((directory + entry.cFileName).c_str(), FILE_READ_ATTRIBUTES,
                              share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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

}  // namespace

beside_file journal_beside(const char* tree_path) {
    std::wstring named = wide_path(tree_path);
    split_path tree = split(final_path(named));
    if (tree.name.empty()) return beside_file();
    beside_file found =
        find_in(tree.directory, beside_names::journal(utf8_text(tree.name.c_str())));
    if (found.state == beside_state::regular) return found;
    DWORD attributes = GetFileAttributesW(named.c_str());
    split_path link = split(full_path(named));
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
        !beside_names::same_name(utf8_text(link.name.c_str()), station_names::tree)) {
        return found;
    }
    std::wstring link_directory = final_path(link.directory);
    if (!link_directory.empty() && link_directory.back() != L'\\') link_directory += L'\\';
    if (link_directory.empty() || same_text(link_directory, tree.directory)) return found;
    beside_file by_link = find_in(link_directory, station_names::tree_log);
    return by_link.state != beside_state::absent ? by_link : found;
}

beside_file redo_beside(const char* tree_path) {
    split_path tree = split(final_path(wide_path(tree_path)));
    if (tree.name.empty()) return beside_file();
    std::string name = beside_names::redo(utf8_text(tree.name.c_str()));
    beside_file found = find_in(tree.directory, name);
    if (found.state == beside_state::absent) {
        found.name = name;
        found.path = utf8_text((tree.directory + wide_path(name.c_str())).c_str());
    }
    return found;
}
