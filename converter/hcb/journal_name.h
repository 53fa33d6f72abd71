// SPDX-License-Identifier: MIT
// The name of a tree file's journal, beside the file the tree really is:
// KORVALD.HCJ for a file named KORVALD.HCB in any letter case, otherwise
// the file's name with the extension HCJ in place of its own (or added,
// when it has none).  A tree whose name already ends in .HCJ keeps its
// whole name and gets .HCJ added, so that the journal is never the tree.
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

// Writes the journal's name for the tree file tree_name (a name, no
// directory) into out, room for size characters with the zero; false when
// it does not fit.
inline bool for_tree(const char* tree_name, char* out, size_t size) {
    const char extension[] = ".HCJ";
    if (same_name(tree_name, station_names::tree)) {
        return put(station_names::tree_log, 0, station_names::tree_log, out, size);
    }
    size_t length = 0;
    size_t stem = 0;  // where the extension starts; a leading dot starts none
    for (; tree_name[length] != 0; ++length) {
        if (tree_name[length] == '.' && length > 0) stem = length;
    }
    if (stem == 0 || same_name(tree_name + stem, extension)) stem = length;
    return put(tree_name, stem, extension, out, size);
}

}  // namespace journal_name
