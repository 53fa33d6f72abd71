// SPDX-License-Identifier: MIT
// Where a tree's journal lies on a POSIX host, for veltrim and hcbtool
// alike: in the directory that really holds the tree file, every symlink
// resolved, under the name converter/hcb/journal_name.h gives the real
// file; and, where the tree is reached through a symlink named KORVALD.HCB
// (a station's link to its tree), also as KORVALD.HCJ beside that link,
// where earlier builds of veltrim wrote it.  Names are matched without
// regard to letter case, as the station's own files are.  The redo of a
// rebuild in place lies beside the real file too, by the same rule.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../../../converter/hcb/journal_name.h"
#include "../../../converter/station_names.h"

constexpr size_t journal_path_max = 4096;

// A directory (resolved) and the journal's name in it; an empty directory
// for no place.
struct journal_place {
    char directory[journal_path_max];
    char name[256];
};

struct journal_places {
    journal_place real;         // beside the file the tree really is
    journal_place beside_link;  // beside the station's link to it, or none
    journal_place redo;         // a rebuild's redo, beside the real file
};

// Fills path with directory/entry, the entry of place named like its name
// without regard to letter case (an exact match preferred); false when
// there is none, and path then holds the name itself.
inline bool journal_entry(const journal_place& place, char* path) {
    int fits = snprintf(path, journal_path_max, "%s/%s", place.directory, place.name);
    if (fits < 0 || size_t(fits) >= journal_path_max) return false;
    struct stat status;
    if (lstat(path, &status) == 0) return true;
    DIR* listing = opendir(place.directory);
    if (listing == nullptr) return false;
    bool found = false;
    while (struct dirent* e = readdir(listing)) {
        if (journal_name::same_name(e->d_name, place.name)) {
            fits = snprintf(path, journal_path_max, "%s/%s", place.directory, e->d_name);
            found = fits > 0 && size_t(fits) < journal_path_max;
            break;
        }
    }
    closedir(listing);
    if (!found) snprintf(path, journal_path_max, "%s/%s", place.directory, place.name);
    return found;
}

// The place in directory dir (resolved here) under name; false when dir
// cannot be resolved or the names do not fit.
inline bool journal_place_in(const char* dir, const char* name, journal_place* place) {
    place->directory[0] = 0;
    char resolved[PATH_MAX];
    if (realpath(dir, resolved) == nullptr || strlen(resolved) >= journal_path_max) return false;
    if (strlen(name) >= sizeof place->name) return false;
    strcpy(place->directory, resolved);
    strcpy(place->name, name);
    return true;
}

// Splits path at its last slash: the directory ("." for none) into dir,
// and returns the name.
inline const char* split_path(const char* path, char* dir) {
    const char* slash = strrchr(path, '/');
    if (slash == nullptr) {
        strcpy(dir, ".");
        return path;
    }
    size_t length = slash == path ? 1 : size_t(slash - path);
    memcpy(dir, path, length);
    dir[length] = 0;
    return slash + 1;
}

// The places of the journal of the tree named `named` (the path as the
// station or the user gives it) whose file is really `resolved` (its
// realpath).  False when they cannot be told (a path too long).
inline bool journal_places_for(const char* named, const char* resolved, journal_places* places) {
    places->beside_link.directory[0] = 0;
    places->redo.directory[0] = 0;
    char dir[journal_path_max];
    char name[256];
    char redo[256];
    if (strlen(named) >= journal_path_max || strlen(resolved) >= journal_path_max) return false;
    const char* real_name = split_path(resolved, dir);
    if (!journal_name::for_tree(real_name, name, sizeof name) ||
        !journal_name::redo_for_tree(real_name, redo, sizeof redo) ||
        !journal_place_in(dir, name, &places->real) ||
        !journal_place_in(dir, redo, &places->redo)) {
        return false;
    }
    struct stat link;
    const char* link_name = split_path(named, dir);
    if (lstat(named, &link) != 0 || !S_ISLNK(link.st_mode) ||
        !journal_name::same_name(link_name, station_names::tree)) {
        return true;
    }
    // Where this is the real place too (a link to the same directory), the
    // two places answer as one file.
    journal_place_in(dir, station_names::tree_log, &places->beside_link);
    return true;
}
