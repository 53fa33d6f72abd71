// SPDX-License-Identifier: MIT
// What hcbtool's commands print, and the file and exit-code handling they
// share.
#include "output.h"

#include <stdio.h>
#include <string.h>

#include "commands.h"
#include "tree_beside.h"

std::string printable_text(const char* text) {
    std::string shown;
    for (size_t i = 0; text[i] != 0; ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte > ' ' && byte < 0x7F && byte != '\\') {
            shown += char(byte);
            continue;
        }
        char escape[5];
        snprintf(escape, sizeof escape, "\\x%02X", byte);
        shown += escape;
    }
    return shown;
}

std::string field_text(const char field[hcb_field_size]) {
    char text[hcb_field_size + 1];
    memcpy(text, field, hcb_field_size);
    text[hcb_field_size] = 0;
    return printable_text(text);
}

std::string bbs_with_status(const hcb_record& record) {
    std::string shown = field_text(record.bbs);
    if (shown.empty()) shown = "-";
    if (record.status != 0) shown += " status=" + std::to_string(unsigned(record.status));
    return shown;
}

const char* side_name(link_side side) {
    switch (side) {
        case link_side::left:
            return "left";
        case link_side::right:
            return "right";
        case link_side::none:
            break;
    }
    return "";
}

namespace {

std::string number(uint64_t value) { return std::to_string(value); }

std::string link_text(const tree_problem& p) {
    return std::string(side_name(p.side)) + " link " + std::to_string(p.link);
}

std::string key_text(const char* key) { return "key " + printable_text(key); }

}  // namespace

std::string describe_problem(const tree_problem& p) {
    switch (p.kind) {
        case problem_kind::negative_link:
            return link_text(p) + " is negative";
        case problem_kind::link_past_end:
            return link_text(p) + " lies past the end of the file";
        case problem_kind::link_into_fragment:
            return link_text(p) + " leads to a fragment of " + number(p.other) +
                   " bytes at the end of the file";
        case problem_kind::second_link_to_end:
            return link_text(p) + " is one more link to the end of the file";
        case problem_kind::link_into_record:
            return link_text(p) + " leads into the record at " + number(p.other);
        case problem_kind::second_link:
            return link_text(p) + " leads to a record that another link already reaches";
        case problem_kind::cycle:
            return link_text(p) + " leads back to the record at " + number(p.other) +
                   " above it (a cycle)";
        case problem_kind::read_failed:
            return "record cannot be read";
        case problem_kind::call_unterminated:
            return "call field has no terminating zero";
        case problem_kind::bbs_unterminated:
            return "bbs field has no terminating zero";
        case problem_kind::call_fill:
            return "call field has nonzero bytes behind its terminating zero";
        case problem_kind::bbs_fill:
            return "bbs field has nonzero bytes behind its terminating zero";
        case problem_kind::duplicate_key:
            return key_text(p.key) + " is also the key of the record at " + number(p.other);
        case problem_kind::key_not_larger:
            return key_text(p.key) + " lies in the right subtree of " + key_text(p.other_key) +
                   " (record at " + number(p.other) + ") but is smaller";
        case problem_kind::key_not_smaller:
            return key_text(p.key) + " lies in the left subtree of " + key_text(p.other_key) +
                   " (record at " + number(p.other) + ") but is larger";
    }
    return "unknown problem";
}

bool refused_for_pending_log(const char* file, FILE* err) {
    std::string log = pending_log_beside(file);
    if (log.empty()) return false;
    fprintf(err,
            "hcbtool: %s: %s beside it holds writes veltrim has not completed; run veltrim "
            "first\n",
            file, log.c_str());
    return true;
}

bool open_tree(tree_reader& reader, const char* file, FILE* err) {
    return !refused_for_pending_log(file, err) && open_tree_file(reader, file, err);
}

bool open_tree_file(tree_reader& reader, const char* file, FILE* err) {
    if (reader.open(file)) return true;
    if (reader.not_regular_file()) {
        fprintf(err, "hcbtool: %s is not a regular file\n", file);
        return false;
    }
    fprintf(err, "hcbtool: %s: %s\n", file, strerror(reader.error()));
    return false;
}

int walk_exit_code(const tree_findings& findings, const tree_reader& reader, const char* file,
                   FILE* err) {
    if (findings.read_failed) {
        fprintf(err, "hcbtool: %s: read error: %s\n", file, strerror(reader.error()));
        return exit_usage;
    }
    if (findings.sound()) return exit_good;
    fprintf(err, "hcbtool: %s: the tree is damaged; see 'hcbtool check %s'\n", file, file);
    return exit_bad;
}
