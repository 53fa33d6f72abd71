// SPDX-License-Identifier: MIT
// Checking a home-call tree file against the rules its writer keeps:
// key order in every subtree, no two equal keys, every link -1 or the offset
// of a record, no two reached records sharing bytes, every record but the
// root the target of exactly one link, no cycle, zero-terminated fields, and
// zero fill behind the terminator in records with status 0.
//
// Other code (tests, fault runs) calls check_tree_file() and looks at
// sound(), problems and the harmless figures.
#pragma once

#include "tree_findings.h"
#include "tree_reader.h"

// Reads the file one record at a time.  listener may be null.  The result's
// opened is true: the reader is already open.
tree_findings check_tree(tree_reader& reader, tree_listener* listener = nullptr);

// Opens path and checks it; opened and open_error tell whether that worked.
tree_findings check_tree_file(const char* path, tree_listener* listener = nullptr);
