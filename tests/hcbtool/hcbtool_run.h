// SPDX-License-Identifier: MIT
// Runs of the built hcbtool (HCBTOOL_PATH, which each test program names:
// the host's, or Wine's) over a temporary tree, for hcbtool's end-to-end
// tests.
#pragma once

#include <string>
#include <vector>

#include "temp_tree.h"

struct hcbtool_result {
    int exit_code = -1;  // -1: it did not exit
    std::string out;
    std::string err;
};

std::string read_all(const std::string& path);

// Runs hcbtool with the arguments; "@" in an argument stands for file.
// The words of prefix (such as a command that drops privileges) go first.
hcbtool_result run_hcbtool(const std::vector<std::string>& arguments, const temp_tree& file,
                           const std::vector<std::string>& prefix = {});
