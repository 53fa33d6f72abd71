// SPDX-License-Identifier: MIT
// The names of the files kept beside a tree file, in the directory that
// really holds it: its journal (extension HCJ) and the redo of a rebuild
// made in place (extension HCR).  KORVALD.HCJ and KORVALD.HCR for a file
// named KORVALD.HCB in any letter case; otherwise the file's name with the
// extension in place of its own (or added, when it has none).  A tree whose
// name already ends in that extension keeps its whole name and gets the
// extension added, so that the file beside it is never the tree.
// Freestanding: veltrim's host layers and hcbtool's use the same rule.
#pragma once

#include <stddef.h>

#include "../station_names.h"  // reachable wherever converter/hcb is

namespace journal_name {

inline char capital(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Whether two names are the same without regard to letter case.
inline bool same_name(const char* a, const char* b) {
    while (*a != 0 && capital(*a) == capital(*b)) ++a, ++b;
    return *a == 0 && *b == 0;
}

// Writes count characters of from, then with, and a zero into out (room
// for size characters); false when they do not fit.
inline bool put(const char* from, size_t count, const char* with, char* out, size_t size) {
    size_t used = 0;
    for (size_t i = 0; i < count; ++i) {
        if (used + 1 >= size) return false;
        out[used++] = from[i];
    }
    for (; *with != 0; ++with) {
        if (used + 1 >= size) return false;
        out[used++] = *with;
    }
    out[used] = 0;
    return true;
}

// Writes the name of the file beside the tree file tree_name (a name, no
// directory) into out, room for size characters with the zero: the
// station's own name (station_names.h) beside the station's tree, else the
// tree's stem and extension (".HCJ", ".HCR"); false when it does not fit.
inline bool beside_tree(const char* tree_name, const char* extension, const char* station_name,
                        char* out, size_t size) {
    if (same_name(tree_name, station_names::tree))
        return put(station_name, 0, station_name, out, size);
    size_t length = 0;
    size_t stem = 0;  // where the extension starts; a leading dot starts none
    for (; tree_name[length] != 0; ++length) {
        if (tree_name[length] == '.' && length > 0) stem = length;
    }
    if (stem == 0 || same_name(tree_name + stem, extension)) stem = length;
    return put(tree_name, stem, extension, out, size);
}

// The journal's name for the tree file tree_name.
inline bool for_tree(const char* tree_name, char* out, size_t size) {
    return beside_tree(tree_name, ".HCJ", station_names::tree_log, out, size);
}

// The name of a rebuild's redo for the tree file tree_name.
inline bool redo_for_tree(const char* tree_name, char* out, size_t size) {
    return beside_tree(tree_name, ".HCR", station_names::tree_redo, out, size);
}

}  // namespace journal_name
