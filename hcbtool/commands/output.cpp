// SPDX-License-Identifier: MIT
// The words of hcbtool (output.h).
#include "output.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "commands.h"

void append_printable(std::string& shown, const char* text, size_t most) {
    const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < most && text[i] != 0; ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte > ' ' && byte < 0x7F && byte != '\\') {
            shown += char(byte);
            continue;
        }
        char escape[4] = {'\\', 'x', digits[byte >> 4], digits[byte & 0xF]};
        shown.append(escape, sizeof escape);
    }
}

std::string printable_text(const char* text) {
    std::string shown;
    append_printable(shown, text, SIZE_MAX);
    return shown;
}

std::string field_text(const char field[hcb_field_size]) {
    std::string shown;
    append_printable(shown, field, hcb_field_size);
    return shown;
}

void append_bbs_with_status(std::string& shown, const hcb_record& record) {
    size_t start = shown.size();
    append_printable(shown, record.bbs, hcb_field_size);
    if (shown.size() == start) shown += '-';
    if (record.status != 0) shown += " status=" + std::to_string(unsigned(record.status));
}

std::string bbs_with_status(const hcb_record& record) {
    std::string shown;
    append_bbs_with_status(shown, record);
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
    return "root";
}

std::string counted(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

namespace {

std::string number(uint64_t value) { return std::to_string(value); }

std::string link_text(link_side side, int32_t link) {
    return std::string(side_name(side)) + " link " + std::to_string(link);
}

std::string key_text(const char* key) { return "key " + printable_text(key); }

std::string field_name(uint64_t which) { return which == 0 ? "call" : "bbs"; }

}  // namespace

std::string describe_problem(const tree_problem& p) {
    std::string link = link_text(p.side, p.link);
    switch (p.kind) {
        case problem_kind::negative_link:
            return link + " is negative";
        case problem_kind::link_past_end:
            return link + " lies past the end of the file";
        case problem_kind::link_into_tail:
            return link + " leads into the last " + counted(p.other, "byte", "bytes") +
                   " of a record: veltrim would write its next record over them";
        case problem_kind::second_free_link:
            return link + " is one more link to a free place at the end of the file: the next " +
                   "record appended would hang under two parents";
        case problem_kind::link_into_record:
            return link + " leads into the record at " + number(p.other);
        case problem_kind::second_link:
            return link + " leads to a record that another link already reaches";
        case problem_kind::cycle:
            return link + " leads back to the record at " + number(p.other) + " above it (a cycle)";
        case problem_kind::read_failed:
            return "record cannot be read";
        case problem_kind::call_unterminated:
            return "call field has no terminating zero";
        case problem_kind::bbs_unterminated:
            return "bbs field has no terminating zero";
        case problem_kind::duplicate_key:
            return key_text(p.key) + " is also the key of the record at " + number(p.other);
        case problem_kind::key_not_larger:
            return key_text(p.key) + " lies in the right subtree of " + key_text(p.other_key) +
                   " (record at " + number(p.other) + ") but is smaller";
        case problem_kind::key_not_smaller:
            return key_text(p.key) + " lies in the left subtree of " + key_text(p.other_key) +
                   " (record at " + number(p.other) + ") but is larger";
        case problem_kind::lost_record:
            return key_text(p.key) + ": a record that no link reaches and no search finds";
    }
    return "unknown problem";
}

std::string describe_note(const tree_note& note) {
    switch (note.kind) {
        case note_kind::call_fill:
            return "note: call field has bytes behind its terminating zero (kept as they are)";
        case note_kind::bbs_fill:
            return "note: bbs field has bytes behind its terminating zero (kept as they are)";
    }
    return "note";
}

std::string describe_salvage_note(const salvage_note& n) {
    std::string link = link_text(n.side, n.link);
    switch (n.event) {
        case salvage_event::link_negative:
            return "not followed: " + link + " is negative";
        case salvage_event::link_past_end:
            return "not followed: " + link + " lies past the end of the file";
        case salvage_event::link_seen:
            return "not followed: " + link + " leads to a place already visited, or into one";
        case salvage_event::link_to_end:
            return "not followed: " + link + " leads to the end of the file";
        case salvage_event::link_to_fragment:
            return "not followed: " + link + " leads to a fragment at the end of the file";
        case salvage_event::reached_empty_call:
            return "dropped: the call field is empty; its links not followed";
        case salvage_event::reached_unterminated:
            return "dropped: " + field_name(n.other) +
                   " field has no terminating zero; its links not followed";
        case salvage_event::window_unterminated:
            return "dropped: not a sound record (" + field_name(n.other) +
                   " field has no terminating zero)";
        case salvage_event::window_empty_call:
            return "dropped: not a sound record (the call field is empty)";
        case salvage_event::window_bad_link:
            return "dropped: not a sound record (a link that no record could hold)";
        case salvage_event::duplicate_key:
            return "dropped: " + key_text(n.key) + " is also the key of the record kept from " +
                   number(n.other);
        case salvage_event::fragment:
            return "dropped: a fragment of " + counted(n.other, "byte", "bytes") +
                   (n.at_end ? " at the end of the file" : ", not a record");
        case salvage_event::found:
            return "kept: " + key_text(n.key) + ", a sound record that no link reaches";
    }
    return "salvage";
}

const char* problem_kind_name(problem_kind kind) {
    switch (kind) {
        case problem_kind::negative_link:
            return "negative_link";
        case problem_kind::link_past_end:
            return "link_past_end";
        case problem_kind::link_into_tail:
            return "link_into_tail";
        case problem_kind::second_free_link:
            return "second_free_link";
        case problem_kind::link_into_record:
            return "link_into_record";
        case problem_kind::second_link:
            return "second_link";
        case problem_kind::cycle:
            return "cycle";
        case problem_kind::read_failed:
            return "read_failed";
        case problem_kind::call_unterminated:
            return "call_unterminated";
        case problem_kind::bbs_unterminated:
            return "bbs_unterminated";
        case problem_kind::duplicate_key:
            return "duplicate_key";
        case problem_kind::key_not_larger:
            return "key_not_larger";
        case problem_kind::key_not_smaller:
            return "key_not_smaller";
        case problem_kind::lost_record:
            return "lost_record";
    }
    return "unknown";
}

const char* note_kind_name(note_kind kind) {
    return kind == note_kind::call_fill ? "call_fill" : "bbs_fill";
}

void say_open_failed(const tree_reader& reader, const char* file, FILE* err) {
    if (reader.not_regular_file()) {
        fprintf(err, "hcbtool: %s is not a regular file\n", file);
    } else {
        fprintf(err, "hcbtool: %s: %s\n", file, strerror(reader.error()));
    }
}

int walk_exit_code(const tree_findings& findings, const tree_reader& reader, const char* file,
                   FILE* err) {
    if (findings.read_failed) {
        fprintf(err, "hcbtool: %s: read error: %s\n", file, strerror(reader.error()));
        return exit_io;
    }
    if (findings.sound()) return exit_good;
    fprintf(err, "hcbtool: %s: the tree is not sound; see 'hcbtool check %s'\n", file, file);
    return exit_problems;
}
