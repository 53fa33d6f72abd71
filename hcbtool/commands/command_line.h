// SPDX-License-Identifier: MIT
// The command line of hcbtool: a command, its FILE, for get a CALL, and
// for export and rebuild --salvage.
#pragma once

#include <string>

enum class command_name { none, list, get, check, stats, export_list, rebuild };

struct command_line {
    command_name command = command_name::none;
    bool help = false;  // --help: print the usage of command (or of all)
    std::string error;  // a usage error, empty when the line is good
    const char* file = nullptr;
    const char* call = nullptr;
    bool salvage = false;  // --salvage: take what can be trusted from a damaged tree
};

command_line parse_command_line(int argc, char** argv);

// The usage text of one command, or of every command for command_name::none.
const char* usage_text(command_name command);
