// SPDX-License-Identifier: MIT
// What hcbtool's commands print: field texts made safe for one line, the
// wording of each problem the check finds, and the complaints and exit
// codes that every command shares.
#pragma once

#include <stdio.h>

#include <string>

#include "hcb_record.h"
#include "tree_findings.h"
#include "tree_reader.h"

// Bytes up to the first zero; printable ASCII other than space and backslash
// stays as it is, every other byte becomes \xNN.
std::string printable_text(const char* text);

// The field's text up to its zero (or all 7 bytes if it has none), escaped.
std::string field_text(const char field[hcb_field_size]);

// The BBS, or '-' when it is empty, with ' status=N' behind it when the
// record's status is not 0.
std::string bbs_with_status(const hcb_record& record);

// One line, without the offset and without a line end, e.g.
// "right link 0 leads back to the record at 0 above it (a cycle)".
std::string describe_problem(const tree_problem& problem);

const char* side_name(link_side side);

// True, with a note on err, when veltrim's log of unfinished writes lies
// beside the tree file (tree_beside.h): no command reads or replaces it then.
bool refused_for_pending_log(const char* file, FILE* err);

// Opens file, unless a log lies beside it; on failure says why on err and
// returns false.
bool open_tree(tree_reader& reader, const char* file, FILE* err);
// open_tree without the look for veltrim's journal (a rebuild's probe of
// the file, before it takes the tree's lock and looks).
bool open_tree_file(tree_reader& reader, const char* file, FILE* err);

// exit_good for a sound tree; for a damaged one a note on err and exit_bad;
// exit_usage when a record could not be read.
int walk_exit_code(const tree_findings& findings, const tree_reader& reader, const char* file,
                   FILE* err);
