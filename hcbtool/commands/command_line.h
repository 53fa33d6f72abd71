// The command line of hcbtool: a command, its FILE and, for get, a CALL.
#pragma once

#include <string>

enum class command_name { none, list, get, check, stats };

struct command_line {
    command_name command = command_name::none;
    bool help = false;  // --help: print the usage of command (or of all)
    std::string error;  // a usage error, empty when the line is good
    const char* file = nullptr;
    const char* call = nullptr;
};

command_line parse_command_line(int argc, char** argv);

// The usage text of one command, or of every command for command_name::none.
const char* usage_text(command_name command);
