// SPDX-License-Identifier: MIT
// veltrim's log beside a tree on a POSIX host: looked for in the directory
// that really holds the tree file, whichever symlink names it, so that a
// tree reached through a link is refused as the station's own would be.
#include "tree_beside.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>

#include "../../../converter/station_names.h"  // the station's names, shared with veltrim

std::string pending_log_beside(const char* path) {
    char* resolved = realpath(path, nullptr);
    std::string whole(resolved != nullptr ? resolved : path);
    free(resolved);
    size_t slash = whole.rfind('/');
    std::string name = slash == std::string::npos ? whole : whole.substr(slash + 1);
    std::string directory = slash == std::string::npos ? "." : whole.substr(0, slash + 1);
    if (strcasecmp(name.c_str(), station_names::tree) != 0) return "";
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return "";
    std::string found;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, station_names::tree_log) == 0) found = entry->d_name;
    }
    closedir(dir);
    return found;
}
