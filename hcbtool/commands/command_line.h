// SPDX-License-Identifier: MIT
// The command line of hcbtool: a command, its FILE, for get a CALL, and
// each command's options.
#pragma once

#include <string>

#include "commands.h"

enum class command_name { none, list, get, check, stats, export_list, rebuild };

struct command_line {
    command_name command = command_name::none;
    bool help = false;     // --help, -h, /?: print the usage of command (or of all)
    bool version = false;  // --version, -V
    std::string error;     // a usage error, empty when the line is good
    const char* file = nullptr;
    const char* call = nullptr;
    bool salvage = false;  // export, rebuild
    bool verbose = false;  // export, rebuild
    report_options report;
    rebuild_options rebuild;
};

command_line parse_command_line(int argc, char** argv);

// The usage text of one command, or of every command for command_name::none.
const char* usage_text(command_name command);

// The line --version prints.
const char* version_text();
