// SPDX-License-Identifier: MIT
// What lies beside a tree on a POSIX host (tree_beside.h): looked for in the
// directory that really holds the tree file, whichever symlink names it,
// and for the journal also beside a station's symlink named KORVALD.HCB.
// Names are matched without regard to letter case, an exact match first.
#include "tree_beside.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../../../converter/station_names.h"  // the station's names, shared with veltrim
#include "beside_names.h"

namespace {

struct split_path {
    std::string directory;
    std::string name;
};

split_path split(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string resolved(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    std::string whole(real != nullptr ? real : "");
    free(real);
    return whole;
}

// The entry of directory named like name, without regard to case.
beside_file find_in(const std::string& directory, const std::string& name) {
    beside_file found;
    std::string entry;
    struct stat facts;
    if (lstat((directory + "/" + name).c_str(), &facts) == 0) {
        entry = name;
    } else if (DIR* listing = opendir(directory.c_str())) {
        while (dirent* e = readdir(listing)) {
            if (beside_names::same_name(e->d_name, name)) {
                entry = e->d_name;
                break;
            }
        }
        closedir(listing);
    }
    if (entry.empty()) return found;
    found.name = entry;
    found.path = directory + "/" + entry;
    // Through a symlink to a regular file; a dangling one, a FIFO, a
    // directory or a device is not one.
    bool regular = stat(found.path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
    found.state = regular ? beside_state::regular : beside_state::not_regular;
    return found;
}

}  // namespace

beside_file journal_beside(const char* tree_path) {
    std::string real = resolved(tree_path);
    if (real.empty()) return beside_file();
    split_path tree = split(real);
    beside_file found = find_in(tree.directory, beside_names::journal(tree.name));
    if (found.state == beside_state::regular) return found;
    struct stat link;
    split_path named = split(tree_path);
    if (lstat(tree_path, &link) != 0 || !S_ISLNK(link.st_mode) ||
        !beside_names::same_name(named.name, station_names::tree)) {
        return found;
    }
    std::string link_directory = resolved(named.directory);
    if (link_directory.empty() || link_directory == tree.directory) return found;
    beside_file by_link = find_in(link_directory, station_names::tree_log);
    return by_link.state != beside_state::absent ? by_link : found;
}

beside_file redo_beside(const char* tree_path) {
    std::string real = resolved(tree_path);
    if (real.empty()) return beside_file();
    split_path tree = split(real);
    beside_file found = find_in(tree.directory, beside_names::redo(tree.name));
    if (found.state == beside_state::absent) {
        found.name = beside_names::redo(tree.name);
        found.path = tree.directory + "/" + found.name;
    }
    return found;
}
