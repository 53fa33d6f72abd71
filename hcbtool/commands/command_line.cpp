// SPDX-License-Identifier: MIT
// Parsing hcbtool's arguments, and the usage texts that --help prints.
#include "command_line.h"

#include <string.h>

#include <vector>

#include "hcb_record.h"

#ifndef KORVALD_VERSION
#error "KORVALD_VERSION must be the project's version (the top CMakeLists.txt defines it)"
#endif

namespace {

// Options a command may take, one bit each.
enum option_bits : unsigned {
    takes_salvage = 1,
    takes_verbose = 2,
    takes_report = 4,   // --json, --all
    takes_rebuild = 8,  // --dry-run, --in-place, --drop-unreachable, --force
};

struct command_entry {
    const char* word;
    command_name command;
    int operands;
    unsigned options;
};

const command_entry commands[] = {
    {"list", command_name::list, 1, 0},
    {"get", command_name::get, 2, 0},
    {"check", command_name::check, 1, takes_report},
    {"stats", command_name::stats, 1, takes_report},
    {"export", command_name::export_list, 1, takes_salvage | takes_verbose},
    {"rebuild", command_name::rebuild, 1, takes_salvage | takes_verbose | takes_rebuild},
};

bool is_help(const char* argument) {
    return strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0 ||
           strcmp(argument, "/?") == 0;
}

bool is_version(const char* argument) {
    return strcmp(argument, "--version") == 0 || strcmp(argument, "-V") == 0;
}

command_line failed(command_line line, const std::string& message) {
    line.error = message;
    return line;
}

// Sets the option the argument names, if the command takes it.
bool take_option(const char* argument, unsigned options, command_line& line) {
    struct option_entry {
        const char* word;
        unsigned needs;
        bool* flag;
    };
    const option_entry known[] = {
        {"--salvage", takes_salvage, &line.salvage},
        {"--verbose", takes_verbose, &line.verbose},
        {"--json", takes_report, &line.report.json},
        {"--all", takes_report, &line.report.all},
        {"--dry-run", takes_rebuild, &line.rebuild.dry_run},
        {"-n", takes_rebuild, &line.rebuild.dry_run},
        {"--in-place", takes_rebuild, &line.rebuild.in_place},
        {"--drop-unreachable", takes_rebuild, &line.rebuild.drop_unreachable},
        {"--force", takes_rebuild, &line.rebuild.force},
    };
    for (const option_entry& option : known) {
        if ((options & option.needs) != 0 && strcmp(argument, option.word) == 0) {
            *option.flag = true;
            return true;
        }
    }
    return false;
}

const char exit_table[] =
    "Exit codes: 0 sound, found, done as asked; 1 problems found (check, or\n"
    "list and stats meeting them), or get: not found; 2 a usage error; 3 the\n"
    "tree was replaced but its report or a sync failed; 4 refused, nothing\n"
    "changed (a rebuild that would drop records, a salvage of what is no\n"
    "tree, a damaged tree without --salvage, a journal or redo beside it);\n"
    "5 done, with records or bytes dropped as asked (--salvage,\n"
    "--drop-unreachable); 6 an I/O failure, nothing changed; 7 in use (a\n"
    "veltrim run or a rebuild holds the tree): try again.\n";

std::string usage_with_table(const char* text) { return std::string(text) + exit_table; }

}  // namespace

const char* usage_text(command_name command) {
    static std::string texts[7];
    std::string& text = texts[int(command)];
    if (!text.empty()) return text.c_str();
    switch (command) {
        case command_name::list:
            text = usage_with_table(
                "usage: hcbtool list FILE\n"
                "Prints every record reachable from the root of the tree file, in key\n"
                "order, one 'CALL BBS' line each; an empty BBS shows as '-', a record\n"
                "whose status is not 0 ends with ' status=N'.\n");
            break;
        case command_name::get:
            text = usage_with_table(
                "usage: hcbtool get FILE CALL\n"
                "Prints the BBS of CALL (letter case ignored), found by the descent that\n"
                "insertion uses; '-' when it is empty, ' status=N' behind it when the\n"
                "record's status is not 0.\n");
            break;
        case command_name::check:
            text = usage_with_table(
                "usage: hcbtool check [--json] [--all] FILE\n"
                "Checks the tree file and prints each problem and note as 'OFFSET: text'\n"
                "(the first 100 of each; --all: every one), then the record counts,\n"
                "fragments, a link to a free place, and 'sound' or 'damaged: N problems'.\n"
                "Unreachable records whose key no search finds are problems.\n"
                "--json: one JSON object instead (the same as stats --json).\n");
            break;
        case command_name::stats:
            text = usage_with_table(
                "usage: hcbtool stats [--json] [--all] FILE\n"
                "Prints the file's length, its records, the depth of the tree (average\n"
                "and maximum, beside log2 of the record count) and a histogram of depths.\n"
                "--json: one JSON object instead (the same as check --json).\n");
            break;
        case command_name::export_list:
            text = usage_with_table(
                "usage: hcbtool export [--salvage [--verbose]] FILE\n"
                "Writes to standard output a home-BBS list that veltrim reads back: one\n"
                "'CALL @ BBS' line (CR LF) per reachable record, in key order ('CALL @'\n"
                "when the BBS is empty).  A record whose line veltrim would read back as\n"
                "another call or BBS is left out; it, a status that is not 0, bytes behind\n"
                "a field's zero and small letters are named on standard error.\n"
                "A tree that is not sound is refused unless --salvage: then the records\n"
                "that can be trusted are written, and what was kept and dropped is\n"
                "summed up on standard error (--verbose: a line per record and link).\n");
            break;
        case command_name::rebuild:
            text = usage_with_table(
                "usage: hcbtool rebuild [--salvage [--force] [--verbose]] [--drop-unreachable]\n"
                "                       [--dry-run] [--in-place] FILE\n"
                "Rewrites FILE as a balanced tree of the same records (status, call and\n"
                "BBS unchanged, links recomputed), under veltrim's locks: a new file\n"
                "renamed over it with its owner, group and mode, or, with --in-place and\n"
                "where FILE has other names, a mount on it or another owner, copied into\n"
                "it through a redo beside it that the next hcbtool command completes if\n"
                "the copy is broken off.  Through a symlink the file it leads to is\n"
                "rebuilt.  Prints the records kept and dropped, the depth and the bytes\n"
                "before and after.\n"
                "A tree that is not sound is refused with the findings of check; so is\n"
                "one with unreachable records that no search finds, unless --salvage\n"
                "(keeps them) or --drop-unreachable (drops them).  --salvage takes what\n"
                "can be trusted from a damaged tree, and refuses a file that looks like\n"
                "no tree unless --force.  -n, --dry-run: the report and the exit code of\n"
                "the rebuild, nothing written.\n");
            break;
        case command_name::none:
            text = usage_with_table(
                "usage: hcbtool list FILE\n"
                "       hcbtool get FILE CALL\n"
                "       hcbtool check [--json] [--all] FILE\n"
                "       hcbtool stats [--json] [--all] FILE\n"
                "       hcbtool export [--salvage [--verbose]] FILE\n"
                "       hcbtool rebuild [--salvage [--force] [--verbose]] [--drop-unreachable]\n"
                "                       [--dry-run] [--in-place] FILE\n"
                "       hcbtool [COMMAND] --help\n"
                "       hcbtool --version\n"
                "Looks inside a home-call tree file; only rebuild writes it.\n");
            break;
    }
    return text.c_str();
}

const char* version_text() { return "hcbtool (KORVALD tools) " KORVALD_VERSION "\n"; }

command_line parse_command_line(int argc, char** argv) {
    command_line line;
    if (argc < 2) return failed(line, "no command given");
    if (is_help(argv[1])) {
        line.help = true;
        return line;
    }
    if (is_version(argv[1])) {
        line.version = true;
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
        if (!options_end && take_option(argument, entry->options, line)) continue;
        if (!options_end && argument[0] == '-' && argument[1] != 0) {
            return failed(line, std::string("unknown option '") + argument + "'");
        }
        operands.push_back(argument);
    }
    line.rebuild.salvage = line.salvage;
    line.rebuild.verbose = line.verbose;
    if (line.verbose && !line.salvage) return failed(line, "--verbose goes with --salvage");
    if (line.rebuild.force && !line.salvage) return failed(line, "--force goes with --salvage");
    if (line.rebuild.drop_unreachable && line.salvage) {
        return failed(line, "--drop-unreachable and --salvage exclude each other");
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
