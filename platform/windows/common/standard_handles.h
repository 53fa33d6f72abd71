// SPDX-License-Identifier: MIT
// Standard handles for the programs on Windows.  A program started without
// standard input, output or error (detached, or by a careless launcher)
// gets each missing one opened on NUL before any file is opened, so that
// console reads and writes never go to a data file or fail half way.
#pragma once

#include <windows.h>

// False when a missing standard handle could not be supplied; the program
// must then end without opening any file.
inline bool fill_missing_standard_handles() {
    const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (DWORD std : which) {
        HANDLE h = GetStdHandle(std);
        if (h != nullptr && h != INVALID_HANDLE_VALUE) continue;
        HANDLE filler =
            CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        if (filler == INVALID_HANDLE_VALUE || !SetStdHandle(std, filler)) return false;
    }
    return true;
}

// Only a file on disk is taken as data: a console, a pipe or a device
// under a data file's name is refused.
inline bool is_disk_file(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION facts;
    return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &facts) &&
           (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
