// SPDX-License-Identifier: MIT
// A Windows program started under Wine that stays: its standard input is a
// pipe held open and empty until finish(), so veltrim.exe waits at its
// prompt with its current directory where it was started.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class waiting_program {
public:
    // Starts program (a wrapper that runs the .exe under Wine) in dir, with
    // the NAME=VALUE settings added to its environment.
    waiting_program(const std::string& program, const std::string& dir,
                    const std::vector<std::string>& env = {});
    ~waiting_program();
    waiting_program(const waiting_program&) = delete;
    waiting_program& operator=(const waiting_program&) = delete;

    // Reads its output until it holds text or the program ends; false when
    // it ended first or a minute went by.
    bool wait_for(const std::string& text);

    // Ends its input and waits for its end; true when it ended within a
    // minute (it is killed otherwise).
    bool finish();

    std::string out;
    int status = -1;

private:
    bool read_some(int milliseconds);
    pid_t child = -1;
    int input = -1;
    int output = -1;
};
