// SPDX-License-Identifier: MIT
// A tree file in a fresh temporary directory, for hcbtool's tests; the bytes
// come from the shared builder (tree_bytes.h).
#pragma once

#include <string>

#include "tree_bytes.h"

class temp_tree {
public:
    explicit temp_tree(const std::string& bytes);
    ~temp_tree();
    temp_tree(const temp_tree&) = delete;
    temp_tree& operator=(const temp_tree&) = delete;

    const char* path() const { return file.c_str(); }
    const std::string& directory() const { return folder; }

private:
    std::string folder;
    std::string file;
};
