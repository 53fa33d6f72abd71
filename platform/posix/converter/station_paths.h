// SPDX-License-Identifier: MIT
// Where the station's files are: SYSTEM/KORVALD.HBB and SYSTEM/KORVALD.HCB
// under the current directory, found without regard to letter case, as on
// DOS, since a station directory copied from a DOS disk may hold them in
// small letters.
#pragma once

#include <stddef.h>

constexpr size_t station_path_max = 4096;

// Fills path with the path of the file name in the station's SYSTEM
// directory: the existing entry whose name matches without regard to case,
// or, when there is none, the name as given in that directory.  False when
// there is no SYSTEM directory.
bool station_path(const char* name, char* path);

// Fills dir (station_path_max / 2 bytes) with the path of the SYSTEM
// directory, found the same way; false when there is none.
bool system_directory(char* dir);
