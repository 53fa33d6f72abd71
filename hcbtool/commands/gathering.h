// SPDX-License-Identifier: MIT
// What export and rebuild share: the records taken from the file, a damaged
// tree refused with the findings of check, and the salvage's report.
#pragma once

#include <stdio.h>

#include "tree_reader.h"
#include "tree_records.h"

// Fills gathered and returns exit_good; for a damaged tree without salvage
// prints the findings of check on report and returns exit_bad; exit_usage
// when a record cannot be read.
int gather_records(tree_reader& reader, const char* file, bool salvage, FILE* report, FILE* err,
                   gathered_tree& gathered);

// Each note of a salvage as 'OFFSET: text', then what it kept and dropped.
void print_salvage_report(const gathered_tree& gathered, FILE* report);
