// The stretches of a tree file that no reached record covers.
#pragma once

#include "record_map.h"
#include "tree_findings.h"

// Every stretch between reached records (and before the end of the file)
// counts as whole unreachable records followed by a fragment of the bytes
// left over.  Fills unreachable_records and the fragment figures.
void count_gaps(const record_map& reached, tree_findings& findings);
