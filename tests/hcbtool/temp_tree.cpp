// SPDX-License-Identifier: MIT
// A tree file in a fresh temporary directory, removed with it.
#include "temp_tree.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

temp_tree::temp_tree(const std::string& bytes) {
    char pattern[] = "/tmp/hcbtool_test_XXXXXX";
    const char* made = mkdtemp(pattern);
    folder = made != nullptr ? made : "/tmp";
    file = folder + "/KORVALD.HCB";
    FILE* out = fopen(file.c_str(), "wb");
    if (out == nullptr) return;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
}

temp_tree::~temp_tree() {
    unlink(file.c_str());
    rmdir(folder.c_str());
}
