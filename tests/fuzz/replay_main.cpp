// SPDX-License-Identifier: MIT
// Runs a fuzz target once over every file of the corpus folders given on the
// command line, for builds without libFuzzer: the corpus, and every input
// that once found a fault, become an ordinary test.  A fault aborts.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::string> names;
        if (DIR* dir = opendir(argv[i])) {
            while (struct dirent* e = readdir(dir)) {
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            }
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::ifstream in(std::string(argv[i]) + "/" + name, std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            std::string input = bytes.str();
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
            ++inputs;
        }
    }
    printf("%d inputs replayed without a fault\n", inputs);
    return inputs > 0 ? 0 : 1;
}
