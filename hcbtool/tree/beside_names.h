// SPDX-License-Identifier: MIT
// The names of the files kept beside a tree file: veltrim's journal of its
// writes into the tree (extension HCJ) and the redo of a rebuild made in
// place (extension HCR).  For the station's own tree, KORVALD.HCB in any
// letter case, they are KORVALD.HCJ and KORVALD.HCR; for any other name,
// the tree's name with the extension in place of its own, or added when it
// has none or has that one already, so that the file is never the tree.
// veltrim's layers name the journal by the same rule.
#pragma once

#include <string>

#include "../../converter/station_names.h"  // the station's names, shared with veltrim

namespace beside_names {

inline char capital(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Whether two names are the same without regard to letter case.
inline bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (capital(a[i]) != capital(b[i])) return false;
    }
    return true;
}

// extension without its dot: "HCJ", "HCR".
inline std::string for_tree(const std::string& tree_name, const char* extension) {
    std::string dotted = std::string(".") + extension;
    const std::string station_tree = station_names::tree;
    if (same_name(tree_name, station_tree)) {
        return station_tree.substr(0, station_tree.rfind('.')) + dotted;
    }
    size_t dot = tree_name.rfind('.');
    size_t stem = dot == std::string::npos || dot == 0 ? tree_name.size() : dot;
    if (same_name(tree_name.substr(stem), dotted)) stem = tree_name.size();
    return tree_name.substr(0, stem) + dotted;
}

inline std::string journal(const std::string& tree_name) { return for_tree(tree_name, "HCJ"); }
inline std::string redo(const std::string& tree_name) { return for_tree(tree_name, "HCR"); }

// The file a rebuild writes its new tree (or its redo) into first: the
// tree's whole path with ".rebuild" behind it.
inline std::string temporary(const std::string& tree_path) { return tree_path + ".rebuild"; }

}  // namespace beside_names
