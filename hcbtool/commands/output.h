// SPDX-License-Identifier: MIT
// The words of hcbtool: field texts made safe for one line, the wording of
// each problem and note the check finds and of each event of a salvage,
// and the complaints that every command shares.
#pragma once

#include <stdio.h>

#include <string>

#include "hcb_record.h"
#include "tree_findings.h"
#include "tree_reader.h"
#include "tree_records.h"

// Bytes up to the first zero; printable ASCII other than space and backslash
// stays as it is, every other byte becomes \xNN.
std::string printable_text(const char* text);
// The same for at most `most` bytes, appended to shown.
void append_printable(std::string& shown, const char* text, size_t most);

// The field's text up to its zero (or all 7 bytes if it has none), escaped.
std::string field_text(const char field[hcb_field_size]);

// The BBS, or '-' when it is empty, with ' status=N' behind it when the
// record's status is not 0.
std::string bbs_with_status(const hcb_record& record);
void append_bbs_with_status(std::string& shown, const hcb_record& record);

const char* side_name(link_side side);

// "1 byte", "2 bytes".
std::string counted(uint64_t count, const char* one, const char* many);

// One line each, without the offset and without a line end, e.g.
// "right link 0 leads back to the record at 0 above it (a cycle)".
std::string describe_problem(const tree_problem& problem);
std::string describe_note(const tree_note& note);
std::string describe_salvage_note(const salvage_note& note);

// The names of the kinds in check --json.
const char* problem_kind_name(problem_kind kind);
const char* note_kind_name(note_kind kind);

// Says on err why the tree at file cannot be opened.
void say_open_failed(const tree_reader& reader, const char* file, FILE* err);

// exit_good for a sound tree; for an unsound one a note on err and
// exit_problems; exit_io when a record could not be read.
int walk_exit_code(const tree_findings& findings, const tree_reader& reader, const char* file,
                   FILE* err);
