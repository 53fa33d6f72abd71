// SPDX-License-Identifier: MIT
// A program kept waiting on an open, empty standard input (waiting_program.h).
#include "waiting_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

waiting_program::waiting_program(const std::string& program, const std::string& dir,
                                 const std::vector<std::string>& env) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make pipes");
    child = fork();
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        if (chdir(dir.c_str()) != 0) _exit(126);
        for (const std::string& setting : env) putenv(strdup(setting.c_str()));
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input = in[1];
    output = out[0];
    if (child < 0) throw std::runtime_error("cannot start " + program);
}

waiting_program::~waiting_program() {
    if (child > 0 && !finish()) kill(child, SIGKILL);
    if (output >= 0) close(output);
}

bool waiting_program::read_some(int milliseconds) {
    pollfd p = {output, POLLIN, 0};
    if (poll(&p, 1, milliseconds) <= 0) return true;
    char buffer[4096];
    ssize_t got = read(output, buffer, sizeof buffer);
    if (got <= 0) return false;
    out.append(buffer, size_t(got));
    return true;
}

bool waiting_program::wait_for(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (out.find(text) == std::string::npos) {
        if (!read_some(100) || std::chrono::steady_clock::now() > deadline) return false;
    }
    return true;
}

bool waiting_program::finish() {
    if (child <= 0) return true;
    if (input >= 0) close(input);
    input = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        bool open = read_some(100);
        if (waitpid(child, &status, WNOHANG) == child) {
            child = -1;
            return true;
        }
        if (!open) usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    child = -1;
    return false;
}
