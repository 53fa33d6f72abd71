// SPDX-License-Identifier: MIT
// Runs of the built hcbtool (hcbtool_run.h).
#include "hcbtool_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

// Spawns the tool with standard output and error sent to files in the temporary tree's directory,
// waits for it, then reads both back and deletes them. With files, the child cannot block on a
// full pipe during the wait.
extern char** environ;

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

hcbtool_result run_hcbtool(const std::vector<std::string>& arguments, const temp_tree& file,
                           const std::vector<std::string>& prefix) {
    std::string out_path = file.directory() + "/out";
    std::string err_path = file.directory() + "/err";
    std::vector<std::string> words = prefix;
    words.push_back(HCBTOOL_PATH);
    for (const std::string& argument : arguments)
        words.push_back(argument == "@" ? file.path() : argument);
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so words must not change before the spawn.
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened before a prefix command starts, so still with the caller's rights.
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    hcbtool_result result;
    pid_t child;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
        // A child ended by a signal leaves exit_code at -1.
        if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = read_all(out_path);
    result.err = read_all(err_path);
    unlink(out_path.c_str());
    unlink(err_path.c_str());
    return result;
}
