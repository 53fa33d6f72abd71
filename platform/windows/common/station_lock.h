// SPDX-License-Identifier: MIT
// The lock of a station on Windows, that veltrim holds for its run and
// hcbtool for a rebuild: a mutex
// in the Global\ namespace named for the directory that holds the station's
// files, by its volume's serial number and its file id.  Nothing on disk
// holds it, so no current directory, Explorer window or search that has the
// directory open can take it away, and nothing is left behind: Windows
// drops it with the process, however the process ends.  Global\ so that
// runs in every session of the machine (another user logged on, a remote
// desktop, a service) exclude one another, as they share the station's
// files.  Programs on other machines sharing the directory over the
// network are not excluded.  hcbtool's reading commands do not take it:
// they share the tree file's lock range (tree_lock_range.h).
#pragma once

#include <windows.h>

enum class station_lock_result {
    held,         // taken: *lock holds it until release_station_lock
    in_use,       // another process holds it
    unavailable,  // the directory cannot be opened or identified, or the mutex
                  // cannot be made: nothing taken
};

// Takes the lock of directory, waiting up to wait_ms for its holder to let
// go.
station_lock_result take_station_lock(const wchar_t* directory, HANDLE* lock, DWORD wait_ms = 0);

void release_station_lock(HANDLE lock);
