// SPDX-License-Identifier: MIT
// Finding the station's files without regard to letter case.
#include "station_paths.h"

#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include "station_names.h"

namespace {

bool is_directory(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// The entry of dir named like name without regard to case; an exact match
// is preferred.  Writes dir/entry to path.
bool find_entry(const char* dir, const char* name, char* path, size_t size) {
    snprintf(path, size, "%s/%s", dir, name);
    struct stat status;
    if (lstat(path, &status) == 0) return true;
    DIR* listing = opendir(dir);
    if (listing == nullptr) return false;
    bool found = false;
    while (struct dirent* e = readdir(listing)) {
        if (strcasecmp(e->d_name, name) == 0) {
            snprintf(path, size, "%s/%s", dir, e->d_name);
            found = true;
            break;
        }
    }
    closedir(listing);
    return found;
}

}  // namespace

bool system_directory(char* dir) {
    return find_entry(".", station_names::system_directory, dir, station_path_max / 2) &&
           is_directory(dir);
}

bool station_path(const char* name, char* path) {
    char dir[station_path_max / 2];
    if (!system_directory(dir)) return false;
    if (!find_entry(dir, name, path, station_path_max))
        snprintf(path, station_path_max, "%s/%s", dir, name);
    return true;
}
