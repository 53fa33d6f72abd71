// SPDX-License-Identifier: MIT
// veltrim's log beside a tree on Windows: the tree's full path taken apart
// at its last separator (either slash), and the log looked for in that
// directory; Windows names files without regard to case.
#include "tree_beside.h"

#include <windows.h>

#include "../../../converter/station_names.h"  // the station's names, shared with veltrim
#include "wide_path.h"

namespace {

bool same_name(const std::wstring& a, const char* b) {
    return CompareStringOrdinal(a.c_str(), -1, wide_path(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

std::string pending_log_beside(const char* path) {
    wchar_t full[32768];
    DWORD length = GetFullPathNameW(wide_path(path).c_str(), 32768, full, nullptr);
    if (length == 0 || length >= 32768) return "";
    std::wstring whole(full);
    size_t slash = whole.find_last_of(L"\\/");
    if (slash == std::wstring::npos || !same_name(whole.substr(slash + 1), station_names::tree))
        return "";
    std::wstring log = whole.substr(0, slash + 1) + wide_path(station_names::tree_log);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(log.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return "";
    FindClose(search);
    return utf8_text(found.cFileName);
}
