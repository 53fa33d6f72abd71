// Opening the tree file and turning a walk's findings into an exit code,
// shared by the commands.
#pragma once

#include <stdio.h>

#include "tree_findings.h"
#include "tree_reader.h"

// Opens file; on failure says why on err and returns false.
bool open_tree(tree_reader& reader, const char* file, FILE* err);

// exit_good for a sound tree; for a damaged one a note on err and exit_bad;
// exit_usage when a record could not be read.
int walk_exit_code(const tree_findings& findings, const tree_reader& reader, const char* file,
                   FILE* err);
