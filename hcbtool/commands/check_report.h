// SPDX-License-Identifier: MIT
// The words of a check's findings, for check itself and for the commands
// that refuse a tree with them (export, rebuild); and the JSON object of
// check --json and stats --json.
#pragma once

#include <stdio.h>

#include "journal_verdict.h"
#include "tree_findings.h"
#include "tree_stats.h"

// Each problem and note kept as 'OFFSET: text', a line for those not
// kept, then the counts, the fragments, the free place, and 'sound' or
// 'damaged: N problems'.  file names the tree in the hints.
void print_check_report(const tree_findings& findings, const char* file, FILE* out);

// One JSON object (docs/hcbtool.md gives its fields), on one line.
void print_json_report(const tree_stats& stats, const journal_verdict& journal, const char* file,
                       FILE* out);
