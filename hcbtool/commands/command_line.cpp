// SPDX-License-Identifier: MIT
// Parsing hcbtool's arguments and the usage texts that --help prints.
#include "command_line.h"

#include <string.h>

#include <vector>

#include "hcb_record.h"

namespace {

struct command_entry {
    const char* word;
    command_name command;
    int operands;
    bool salvages;  // takes --salvage
};

const command_entry commands[] = {
    {"list", command_name::list, 1, false},         {"get", command_name::get, 2, false},
    {"check", command_name::check, 1, false},       {"stats", command_name::stats, 1, false},
    {"export", command_name::export_list, 1, true}, {"rebuild", command_name::rebuild, 1, true},
};

bool is_help(const char* argument) {
    return strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0;
}

command_line failed(command_line line, const std::string& message) {
    line.error = message;
    return line;
}

}  // namespace

const char* usage_text(command_name command) {
    switch (command) {
        case command_name::list:
            return "usage: hcbtool list FILE\n"
                   "Prints every record reachable from the root of the tree file, in key\n"
                   "order, one 'CALL BBS' line each; an empty BBS shows as '-', a record\n"
                   "whose status is not 0 ends with ' status=N'.\n"
                   "Exit code 0, 1 when the walk met damage, 2 on a usage or file error or\n"
                   "while a veltrim run or a rebuild holds the file.\n";
        case command_name::get:
            return "usage: hcbtool get FILE CALL\n"
                   "Prints the BBS of CALL (letter case ignored), found by the descent that\n"
                   "insertion uses; '-' when it is empty, ' status=N' behind it when the\n"
                   "record's status is not 0.\n"
                   "Exit code 0 when found, 1 when not (or the descent met damage), 2 on a\n"
                   "usage or file error or while a veltrim run or a rebuild holds the file.\n";
        case command_name::check:
            return "usage: hcbtool check FILE\n"
                   "Checks the tree file and prints each problem as 'OFFSET: text', then the\n"
                   "record counts, fragments, a link to the end of the file, and 'sound' or\n"
                   "'damaged: N problems'.\n"
                   "Exit code 0 when sound, 1 when damaged, 2 on a usage or file error or\n"
                   "while a veltrim run or a rebuild holds the file.\n";
        case command_name::stats:
            return "usage: hcbtool stats FILE\n"
                   "Prints the file's length, its records, the depth of the tree (average\n"
                   "and maximum, beside log2 of the record count) and a histogram of depths.\n"
                   "Exit code 0, 1 when the walk met damage, 2 on a usage or file error or\n"
                   "while a veltrim run or a rebuild holds the file.\n";
        case command_name::export_list:
            return "usage: hcbtool export [--salvage] FILE\n"
                   "Writes to standard output a home-BBS list that veltrim reads back: one\n"
                   "'CALL @ BBS' line (CR LF) per reachable record, in key order ('CALL @'\n"
                   "when the BBS is empty).  A record whose line veltrim would read back as\n"
                   "another call or BBS is left out; it, a status that is not 0, bytes behind\n"
                   "a field's zero and small letters are named on standard error.\n"
                   "A damaged tree is refused unless --salvage: then the sound records that\n"
                   "can be trusted are written, and what was kept and dropped is reported on\n"
                   "standard error.\n"
                   "Exit code 0 when the list is written, 1 for a damaged tree, 2 on a usage\n"
                   "or file error or while a veltrim run or a rebuild holds the file.\n";
        case command_name::rebuild:
            return "usage: hcbtool rebuild [--salvage] FILE\n"
                   "Rewrites FILE as a balanced tree of the same records (status, call and\n"
                   "BBS unchanged, links recomputed; unreachable records and fragments\n"
                   "dropped), in one step and keeping its mode, under veltrim's locks; through\n"
                   "a symlink the file it leads to is rebuilt.\n"
                   "Prints the records kept and dropped, the depth and bytes before and after.\n"
                   "A damaged tree is refused with the findings of check unless --salvage:\n"
                   "then the sound records that can be trusted are kept, and each record and\n"
                   "link dropped is reported with its offset.\n"
                   "Exit code 0 when rebuilt, 1 for a damaged tree, 2 on a usage or file\n"
                   "error, a read-only or hard-linked file, or while a veltrim run or another\n"
                   "rebuild holds it (nothing changed); 3 when the tree was replaced but the\n"
                   "last line of the report could not be written.\n";
        case command_name::none:
            break;
    }
    return "usage: hcbtool list FILE\n"
           "       hcbtool get FILE CALL\n"
           "       hcbtool check FILE\n"
           "       hcbtool stats FILE\n"
           "       hcbtool export [--salvage] FILE\n"
           "       hcbtool rebuild [--salvage] FILE\n"
           "       hcbtool [COMMAND] --help\n"
           "Looks inside a home-call tree file; only rebuild writes it.\n";
}

command_line parse_command_line(int argc, char** argv) {
    command_line line;
    if (argc < 2) return failed(line, "no command given");
    if (is_help(argv[1])) {
        line.help = true;
        return line;
    }
    const command_entry* entry = nullptr;
    for (const command_entry& candidate : commands) {
        if (strcmp(argv[1], candidate.word) == 0) entry = &candidate;
    }
    if (entry == nullptr) return failed(line, std::string("unknown command '") + argv[1] + "'");
    line.command = entry->command;

    std::vector<const char*> operands;
    bool options_end = false;
    for (int i = 2; i < argc; ++i) {
        const char* argument = argv[i];
        if (!options_end && is_help(argument)) {
            line.help = true;
            return line;
        }
        if (!options_end && strcmp(argument, "--") == 0) {
            options_end = true;
            continue;
        }
        if (!options_end && entry->salvages && strcmp(argument, "--salvage") == 0) {
            line.salvage = true;
            continue;
        }
        if (!options_end && argument[0] == '-' && argument[1] != 0) {
            return failed(line, std::string("unknown option '") + argument + "'");
        }
        operands.push_back(argument);
    }
    if (int(operands.size()) != entry->operands) {
        return failed(line, entry->operands == 1 ? "expects one FILE" : "expects FILE and CALL");
    }
    line.file = operands[0];
    if (entry->operands == 2) {
        line.call = operands[1];
        size_t length = strlen(line.call);
        if (length == 0 || length >= hcb_field_size) {
            return failed(line, "CALL must have 1 to 6 characters");
        }
    }
    return line;
}
