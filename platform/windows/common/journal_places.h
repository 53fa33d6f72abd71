// SPDX-License-Identifier: MIT
// Where a tree's journal lies on Windows, for veltrim and hcbtool alike:
// beside the file the tree really is, from the final path of its open
// handle (every link resolved), under the name
// converter/hcb/journal_name.h gives that file; and KORVALD.HCJ in the
// directory that names the tree, where that is another place (the tree
// reached through a link named KORVALD.HCB, where earlier builds of veltrim
// wrote it).  When the file system gives no final path, the journal lies
// beside the name alone.  The redo of a rebuild in place lies beside the
// real file too, by the same rule.  Windows matches names without regard
// to case.
#pragma once

#include <windows.h>

#include "../../../converter/hcb/journal_name.h"
#include "../../../converter/station_names.h"

constexpr DWORD journal_path_most = 4096;

// Each an empty path for none.
struct journal_places {
    wchar_t real[journal_path_most];         // beside the file the tree really is
    wchar_t beside_link[journal_path_most];  // beside the link that names it
    wchar_t redo[journal_path_most];         // a rebuild's redo, beside the real file
};

// Writes head's first `kept` characters (all, for -1) and then tail into
// path; false when they do not fit.
inline bool join_path(wchar_t* path, const wchar_t* head, int kept, const wchar_t* tail) {
    DWORD used = 0;
    for (; head[used] != 0 && (kept < 0 || used < DWORD(kept)); ++used) {
        if (used + 1 >= journal_path_most) return false;
        path[used] = head[used];
    }
    for (; *tail != 0; ++tail) {
        if (used + 1 >= journal_path_most) return false;
        path[used++] = *tail;
    }
    path[used] = 0;
    return true;
}

// The final path of an open file or directory; false when there is none
// that fits.
inline bool final_path_of(HANDLE file, wchar_t* path) {
    DWORD used = GetFinalPathNameByHandleW(file, path, journal_path_most, FILE_NAME_NORMALIZED);
    return used != 0 && used < journal_path_most;
}

inline bool final_path_of_directory(const wchar_t* directory, wchar_t* path) {
    HANDLE dir = CreateFileW(directory, FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) return false;
    bool known = final_path_of(dir, path);
    CloseHandle(dir);
    return known;
}

// The path of the file beside the file at tree (a path with at least one
// backslash): its directory and the name journal_name.h gives, the
// journal's or with redo the redo's.
inline bool beside_file_path(const wchar_t* tree, bool redo, wchar_t* path) {
    int slash = -1;
    for (int i = 0; tree[i] != 0; ++i) {
        if (tree[i] == L'\\') slash = i;
    }
    char name[3 * MAX_PATH];
    char beside[3 * MAX_PATH + 8];
    wchar_t wide[3 * MAX_PATH + 8];
    if (slash <= 0 || WideCharToMultiByte(CP_UTF8, 0, tree + slash + 1, -1, name, sizeof name,
                                          nullptr, nullptr) == 0) {
        return false;
    }
    bool named = redo ? journal_name::redo_for_tree(name, beside, sizeof beside)
                      : journal_name::for_tree(name, beside, sizeof beside);
    return named &&
           MultiByteToWideChar(CP_UTF8, 0, beside, -1, wide, sizeof wide / sizeof wide[0]) != 0 &&
           join_path(path, tree, slash + 1, wide);
}

// The journal's and the redo's paths beside the file at tree.
inline bool journal_beside(const wchar_t* tree, journal_places* places) {
    return beside_file_path(tree, false, places->real) &&
           beside_file_path(tree, true, places->redo);
}

// The places of the journal of the open tree file `tree`, named
// directory\name (a station's SYSTEM and KORVALD.HCB, or what the user
// gave).  False when no place fits at all.
inline bool find_journal_places(HANDLE tree, const wchar_t* directory, const wchar_t* name,
                                journal_places* places) {
    wchar_t with_slash[journal_path_most];
    wchar_t named[journal_path_most];
    wchar_t real_file[journal_path_most];
    wchar_t real_directory[journal_path_most];
    wchar_t in_directory[journal_path_most];
    places->real[0] = places->beside_link[0] = places->redo[0] = 0;
    if (!join_path(with_slash, directory, -1, L"\\") || !join_path(named, with_slash, -1, name)) {
        return false;
    }
    if (!final_path_of(tree, real_file) || !journal_beside(real_file, places)) {
        return journal_beside(named, places);  // no final path: beside the name
    }
    char narrow[3 * MAX_PATH];
    bool station_link =
        WideCharToMultiByte(CP_UTF8, 0, name, -1, narrow, sizeof narrow, nullptr, nullptr) != 0 &&
        journal_name::same_name(narrow, station_names::tree);
    if (!station_link || !final_path_of_directory(directory, real_directory) ||
        !join_path(in_directory, real_directory, -1, L"\\" STATION_TREE_LOG)) {
        return true;
    }
    if (CompareStringOrdinal(places->real, -1, in_directory, -1, TRUE) != CSTR_EQUAL) {
        join_path(places->beside_link, directory, -1, L"\\" STATION_TREE_LOG);
    }
    return true;
}
