// SPDX-License-Identifier: MIT
// The conversion phase: every entry of the list merged into the tree file.
#pragma once

#include <stdint.h>

#include "platform.h"

// Reads the list piece by piece, scans each piece and merges its entry into
// the tree file (the one the run's recovery opened, or created here when it
// was absent: platform::tree_absent), then deletes the list.  Raises
// *new_records for every record appended; list_lines, the lines the passes
// left, sizes the tree's memory.  On a failure it prints its message and
// ends the process with exit code 1, keeping the list.
void convert_list(platform::handle tree, uint32_t list_lines, uint32_t* new_records);
