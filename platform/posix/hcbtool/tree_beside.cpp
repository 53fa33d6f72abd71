// SPDX-License-Identifier: MIT
// What lies beside a tree on a POSIX host (tree_beside.h), at the places
// veltrim's layer looks (../common/journal_places.h): in the directory that
// really holds the tree file, whichever symlink names it, and for the
// journal also beside a station's symlink named KORVALD.HCB.  Names are
// matched without regard to letter case, an exact match first.
#include "tree_beside.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "../common/journal_places.h"

namespace {

// The places of the journal and the redo of the tree at tree_path; false
// when its path cannot be resolved.
bool places_of(const char* tree_path, journal_places* places) {
    char real[PATH_MAX];
    return realpath(tree_path, real) != nullptr && journal_places_for(tree_path, real, places);
}

// What lies at one place: its entry, as the directory spells it.
beside_file look_at(const journal_place& place) {
    beside_file found;
    char path[journal_path_max];
    if (place.directory[0] == 0 || !journal_entry(place, path)) return found;
    struct stat facts;
    if (lstat(path, &facts) != 0) return found;
    found.path = path;
    found.name = found.path.substr(found.path.rfind('/') + 1);
    // Through a symlink to a regular file; a dangling one, a FIFO, a
    // directory or a device is not one.
    bool regular = stat(path, &facts) == 0 && S_ISREG(facts.st_mode);
    found.state = regular ? beside_state::regular : beside_state::not_regular;
    return found;
}

bool regular_at(const journal_place& place) {
    return look_at(place).state == beside_state::regular;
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
    if (!places_of(tree_path, &places)) return beside_file();
    beside_file found = look_at(places.redo);
    if (found.state == beside_state::absent) {
        found.name = places.redo.name;
        found.path = std::string(places.redo.directory) + "/" + places.redo.name;
    }
    return found;
}

bool list_beside(const char* tree_path) {
    journal_places places;
    if (!places_of(tree_path, &places)) return false;
    char named[journal_path_max];
    split_path(tree_path, named);
    journal_place list;
    bool beside_name = journal_place_in(named, station_names::list, &list) && regular_at(list);
    return beside_name || (journal_place_in(places.real.directory, station_names::list, &list) &&
                           regular_at(list));
}
